/*
 * Decides where devices and hubs sit on the virtual buses. A port chain such as {1, 3} becomes the
 * devpath "1.3", the key under which a bus books both hubs and devices. attach() validates the
 * chain, adds missing hubs to the testbed, takes an address and returns the reservation; it does
 * not add the device itself to the testbed. detach() frees the port and the address but leaves the
 * hubs standing. Nothing here locks, so calls must not overlap.
 */
#include "SysfsTopology.h"

#include "SysfsRecord.h"
#include "Testbed.h"
#include "UsbDescriptors.h"

namespace vrs::sim {
namespace {
// Hubs of the virtual bus: root hubs carry the usual host-controller IDs, the
// external hubs a test ID of their own.
constexpr uint16_t kRootHubVendor = 0x1d6b, kHubVendor = 0x1209, kHubProduct = 0x0001;
}  // namespace

SysfsTopology::SysfsTopology(Testbed& testbed) : testbed_(testbed) {
    for (auto [number, speed] :
         {std::pair{uint8_t{1}, UsbSpeed::High}, std::pair{uint8_t{2}, UsbSpeed::Super}}) {
        // This reference is good only within the iteration, because the next emplace_back() may
        // move the elements.
        Bus& bus = buses_.emplace_back();
        bus.number = number;
        bus.speed = speed;
        addHub(bus, {});
        addHub(bus, {1});
    }
}

// The pointer stays valid because buses_ no longer grows once the constructor is done.
SysfsTopology::Bus* SysfsTopology::findBus(uint8_t number) {
    for (Bus& b : buses_)
        if (b.number == number) return &b;
    return nullptr;
}

std::string SysfsTopology::devpathOf(const Chain& chain) {
    if (chain.empty()) return "0";
    std::string s;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i) s += '.';
        s += std::to_string(chain[i]);
    }
    return s;
}

// Adds one path component per hub level: bus 2 with {1, 3} gives /devices/usb2/2-1/2-1.3.
std::string SysfsTopology::sysPathOf(uint8_t bus, const Chain& chain) {
    std::string path = "/devices/usb" + std::to_string(bus);
    for (size_t depth = 1; depth <= chain.size(); ++depth) {
        path += '/';
        path += std::to_string(bus);
        path += '-';
        path += devpathOf(Chain(chain.begin(), chain.begin() + depth));
    }
    return path;
}

bool SysfsTopology::occupied(const Bus& bus, const Chain& chain) {
    return hasHub(bus, chain) || hasDevice(bus, chain);
}

bool SysfsTopology::addHub(Bus& bus, const Chain& chain) {
    const auto address = bus.addresses.take(chain.empty() ? 1 : 0);
    if (!address) return false;
    const bool root = chain.empty();
    SysfsRecord r;
    r.path = sysPathOf(bus.number, chain);
    r.devpath = devpathOf(chain);
    r.bus = bus.number;
    r.address = *address;
    r.speed = bus.speed;
    r.vendorId = root ? kRootHubVendor : kHubVendor;
    r.productId = root ? (bus.speed == UsbSpeed::Super ? 0x0003 : 0x0002) : kHubProduct;
    r.bcdDevice = 0x0100;
    r.hubPorts = root ? kRootPorts : kHubPorts;
    r.descriptors = UsbDescriptors::forHub(bus.speed, r.vendorId, r.productId).sysfsBlob();
    // Hubs cannot be opened; the tombstone keeps the preload off the host's /dev.
    if (!testbed_.tombstone(SysfsRecord::devNode(bus.number, *address)) || !testbed_.add(r.text())) {
        bus.addresses.release(*address);
        return false;
    }
    // Booked only after the testbed accepted both the node and the record, so a failed hub is
    // never taken for a parent.
    bus.hubs[r.devpath] = r.hubPorts;
    return true;
}

// Walks from the root hub down, so each parent is booked before portsOf() looks it up; that lookup
// throws for an unknown hub. For {1, 3} it visits "0", "1" and "1.3". Hubs added before a later
// level fails stay.
bool SysfsTopology::ensureHubs(Bus& bus, const Chain& upTo) {
    for (size_t depth = 0; depth <= upTo.size(); ++depth) {
        const Chain chain(upTo.begin(), upTo.begin() + depth);
        if (hasDevice(bus, chain)) return false;  // behind a device, not a hub
        if (depth > 0) {
            const Chain parent(chain.begin(), chain.end() - 1);
            if (chain.back() == 0 || chain.back() > portsOf(bus, parent)) return false;
        }
        if (!hasHub(bus, chain) && !addHub(bus, chain)) return false;
    }
    return true;
}

// The first free port of an external hub, adding a hub on the next root port when
// all are full.
std::optional<SysfsTopology::Chain> SysfsTopology::defaultPort(Bus& bus) {
    for (uint8_t root = 1; root <= kRootPorts; ++root) {
        const Chain hub{root};
        if (hasDevice(bus, hub)) continue;
        // A new hub is added only when the earlier root ports offer no free place: with 7 ports
        // per hub and nothing else plugged in, the eighth default device lands on {2, 1}.
        if (!hasHub(bus, hub) && !addHub(bus, hub)) return std::nullopt;
        for (uint8_t port = 1; port <= portsOf(bus, hub); ++port)
            if (!occupied(bus, {root, port})) return Chain{root, port};
    }
    return std::nullopt;
}

std::optional<Attachment> SysfsTopology::attach(const PlugPoint& wanted, UsbSpeed deviceSpeed) {
    // Without a wanted bus the device's speed picks it. A SuperSpeed device may still ask for bus
    // 1, and its link then runs at high speed.
    Bus* bus = findBus(wanted.bus ? wanted.bus : (deviceSpeed == UsbSpeed::Super ? 2 : 1));
    if (!bus || (bus->speed == UsbSpeed::Super && deviceSpeed != UsbSpeed::Super)) return std::nullopt;
    std::optional<Chain> chain = wanted.ports;
    if (chain->empty()) chain = defaultPort(*bus);
    if (!chain || chain->size() > 7 || occupied(*bus, *chain)) return std::nullopt;
    // The chain has at least one port by now, since an empty one was replaced by defaultPort();
    // end() - 1 and back() rely on that.
    if (!ensureHubs(*bus, Chain(chain->begin(), chain->end() - 1))) return std::nullopt;
    const Chain parent(chain->begin(), chain->end() - 1);
    // ensureHubs() has booked the parent, so portsOf() finds it. Ports count from 1: on a 7-port
    // hub both 0 and 8 are refused.
    if (chain->back() == 0 || chain->back() > portsOf(*bus, parent)) return std::nullopt;
    // Taken as the last step that can fail, so no earlier refusal has to give an address back.
    const auto address = bus->addresses.take(wanted.address);
    if (!address) return std::nullopt;
    bus->devices.insert(devpathOf(*chain));

    Attachment a;
    a.where = {bus->number, *address, *chain};
    a.speed = bus->speed;
    a.sysPath = sysPathOf(bus->number, *chain);
    a.devpath = devpathOf(*chain);
    return a;
}

void SysfsTopology::detach(const Attachment& a) {
    Bus* bus = findBus(a.where.bus);
    if (!bus) return;
    bus->devices.erase(a.devpath);
    bus->addresses.release(a.where.address);
}

}  // namespace vrs::sim
