// The umockdev testbed: the mocked /sys and /dev the preloaded libusb sees.
#pragma once

#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace vrs::sim {

class Testbed {
  public:
    // Sets UMOCKDEV_DIR for this process and its children.
    Testbed();
    ~Testbed();
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    std::string rootDir() const;

    // Adds devices in umockdev's text format; under the preload this sends "add".
    bool add(const std::string& record);
    void uevent(const std::string& sysPath, const char* action);
    void remove(const std::string& sysPath);

    // Device nodes, given as "/dev/bus/usb/BBB/DDD".
    bool attachIoctl(const std::string& devNode, UMockdevIoctlBase* handler);
    void detachIoctl(const std::string& devNode);
    bool linkNode(const std::string& devNode, const std::string& target);
    // A node that exists (so the preload never falls through to the host's /dev)
    // but fails to open with ENXIO.
    bool tombstone(const std::string& devNode);

  private:
    std::string hostPath(const std::string& devNode) const;

    UMockdevTestbed* testbed_;
};

}  // namespace vrs::sim
