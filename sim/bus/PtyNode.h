// A device node that is a pty slave, so that poll() on it means something: POLLOUT
// (the slave's output flow) is on exactly while URBs are waiting to be reaped, and
// a hangup (POLLERR) is the unplug. A regular-file node is always writable and makes
// every libusb event loop spin.
#pragma once

#include <optional>
#include <string>

namespace vrs::sim {

class PtyNode {
  public:
    static std::optional<PtyNode> open();
    PtyNode(PtyNode&& other) noexcept;
    PtyNode& operator=(PtyNode&& other) noexcept;
    PtyNode(const PtyNode&) = delete;
    PtyNode& operator=(const PtyNode&) = delete;
    ~PtyNode();

    const std::string& slavePath() const { return slavePath_; }
    void setReapable(bool on);
    void hangUp();

  private:
    PtyNode() = default;
    void close();

    int master_ = -1, slave_ = -1;
    std::string slavePath_;
    bool flowOn_ = true;
};

}  // namespace vrs::sim
