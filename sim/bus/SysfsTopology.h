// The hub tree of the virtual buses: bus 1 runs at high speed, bus 2 at SuperSpeed;
// each has a root hub and an external hub on root port 1. It decides where a device
// goes and which address it gets, and adds the hubs it needs to the testbed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AddressAllocator.h"
#include "UsbDevice.h"
#include "VirtualBus.h"

namespace vrs::sim {

class Testbed;

// A reserved place on a bus.
struct Attachment {
    PlugPoint where;
    UsbSpeed speed = UsbSpeed::High;  // of the link
    std::string sysPath;              // below /sys
    std::string devpath;              // "1.3"
};

class SysfsTopology {
  public:
    static constexpr uint8_t kRootPorts = 4;
    static constexpr uint8_t kHubPorts = 7;

    explicit SysfsTopology(Testbed& testbed);

    // nullopt when the place is taken, lies behind a device, exceeds a hub's ports,
    // the address is in use, or a high-speed device is put on the SuperSpeed bus.
    std::optional<Attachment> attach(const PlugPoint& wanted, UsbSpeed deviceSpeed);
    void detach(const Attachment& attachment);

  private:
    using Chain = std::vector<uint8_t>;
    struct Bus {
        uint8_t number = 0;
        UsbSpeed speed = UsbSpeed::High;
        AddressAllocator addresses;
        // Keyed by devpath ("0" for the root hub, "1.3", ...).
        std::map<std::string, uint8_t> hubs;  // -> number of ports
        std::set<std::string> devices;
    };

    Bus* findBus(uint8_t number);
    bool addHub(Bus& bus, const Chain& chain);
    bool ensureHubs(Bus& bus, const Chain& upTo);
    std::optional<Chain> defaultPort(Bus& bus);
    static bool occupied(const Bus& bus, const Chain& chain);
    static bool hasHub(const Bus& bus, const Chain& chain) { return bus.hubs.count(devpathOf(chain)); }
    static bool hasDevice(const Bus& bus, const Chain& chain) { return bus.devices.count(devpathOf(chain)); }
    static uint8_t portsOf(const Bus& bus, const Chain& chain) { return bus.hubs.at(devpathOf(chain)); }
    static std::string devpathOf(const Chain& chain);
    static std::string sysPathOf(uint8_t bus, const Chain& chain);

    Testbed& testbed_;
    std::vector<Bus> buses_;
};

}  // namespace vrs::sim
