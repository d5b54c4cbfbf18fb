// A virtual USB bus on umockdev: real libusb in this process (or in a child run
// under the preload) finds, opens and talks to the devices plugged in here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UsbDevice.h"

namespace vrs::sim {

// Where a device sits. Zero/empty fields are chosen by the bus: USB 3 devices go on
// the SuperSpeed bus, USB 2 devices on the high-speed bus, each behind a hub, and
// each plug takes the bus's next free device address, as a host controller would.
struct PlugPoint {
    uint8_t bus = 0;
    uint8_t address = 0;
    std::vector<uint8_t> ports;  // root port first; one entry means a root port
};

// Counters of the usbdevfs engine, for tests and benchmarks.
struct BusStats {
    uint64_t ioctls = 0, submits = 0, reaps = 0, discards = 0;
    uint64_t bulkBytes = 0, directUrbs = 0, socketUrbs = 0, resets = 0, clearHalts = 0;
};

class PluggedDevice;

class VirtualBus {
  public:
    // Creates the testbed and sets UMOCKDEV_DIR in this process: construct it before
    // any other thread and before libusb_init.
    VirtualBus();
    // Every libusb handle and context must be gone first.
    ~VirtualBus();
    VirtualBus(const VirtualBus&) = delete;
    VirtualBus& operator=(const VirtualBus&) = delete;

    // nullptr when the place is taken or impossible (port or address in use, behind a
    // device, beyond a hub's ports, no such bus, a high-speed device on bus 2).
    std::shared_ptr<PluggedDevice> plug(std::shared_ptr<UsbDevice> device, PlugPoint where = {});
    // Hot-unplug: in-flight URBs end with NO_DEVICE, the node hangs up, a "remove"
    // uevent goes out and the sysfs entry disappears.
    void unplug(PluggedDevice& device);
    // A device node this process may not open (EACCES, as for a user whom no udev
    // rule lets in), or may again. Listing still sees the device.
    void setAccess(PluggedDevice& device, bool allowed);

    // The process whose memory the bulk fast path writes into (default: this one);
    // the launcher sets it to its child.
    void setClientPid(pid_t pid);

    std::string rootDir() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class PluggedDevice {
  public:
    const UsbDevice& device() const;
    const PlugPoint& where() const;  // with the bus's choices filled in
    std::string sysPath() const;     // e.g. /sys/devices/usb2/2-1/2-1.3
    std::string devNode() const;     // e.g. /dev/bus/usb/002/005
    bool plugged() const;
    BusStats stats() const;
    // Fault: discarded URBs are never given back (see UsbfsDispatcher).
    void setDiscardsIgnored(bool on);

  private:
    friend class VirtualBus;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Re-exec the running program with libumockdev-preload in LD_PRELOAD unless it is
// loaded already (AddressSanitizer's runtime kept first). Call first in main().
void ensurePreloaded(int argc, char** argv);

}  // namespace vrs::sim
