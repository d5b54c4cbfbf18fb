/*
 * Renders one USB device as a umockdev record: a P line with the path, E lines for uevent
 * properties, A lines for text attributes and an H line for the binary descriptors. text() builds
 * it in one pass from the fields and changes nothing, so they must be filled in first, with bus
 * and address at least 1. DEVNAME comes from devNode(), which callers can also use to name the
 * node itself.
 */
#include "SysfsRecord.h"

#include <cstdio>

namespace vrs::sim {
namespace {

std::string hex(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

// Output beyond 255 characters is cut off, so only short numeric fields go through here;
// free-length strings are concatenated instead.
std::string format(const char* fmt, auto... args) {
    char buffer[256];
    snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// Attribute values end in a newline, as the kernel's do.
std::string attribute(const std::string& name, const std::string& value) {
    // The value's own newline is written as a backslash and an n; the real newline after it ends
    // the record line.
    return "A: " + name + "=" + value + "\\n\n";
}

}  // namespace

std::string SysfsRecord::devNode(uint8_t bus, uint8_t address) {
    return format("/dev/bus/usb/%03u/%03u", bus, address);
}

std::string SysfsRecord::text() const {
    // Each bus owns 128 minors: bus 2, address 5 gives 128 + 4 = 132.
    const unsigned minor = (bus - 1u) * 128u + (address - 1u);
    std::string s = "P: " + path + "\n";
    s += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n";
    s += "E: DEVNAME=" + devNode(bus, address) + "\n";
    s += format("E: BUSNUM=%03u\nE: DEVNUM=%03u\nE: MAJOR=189\nE: MINOR=%u\n", bus, address, minor);
    // PRODUCT is unpadded hex, unlike idVendor and idProduct: product 0x0001 is "1" here and
    // "0001" there.
    s += format("E: PRODUCT=%x/%x/%x\n", vendorId, productId, bcdDevice);
    s += attribute("busnum", std::to_string(bus));
    s += attribute("devnum", std::to_string(address));
    s += attribute("devpath", devpath);
    s += attribute("speed", speed == UsbSpeed::Super ? "5000" : "480");
    s += attribute("version", speed == UsbSpeed::Super ? " 3.20" : " 2.00");
    s += attribute("idVendor", format("%04x", vendorId));
    s += attribute("idProduct", format("%04x", productId));
    s += attribute("bcdDevice", format("%04x", bcdDevice));
    s += attribute("bConfigurationValue", "1");
    s += attribute("bNumConfigurations", "1");
    s += attribute("bNumInterfaces", " 1");
    s += attribute("dev", format("189:%u", minor));
    if (hubPorts) s += attribute("maxchild", std::to_string(hubPorts));
    if (!manufacturer.empty()) s += attribute("manufacturer", manufacturer);
    if (!product.empty()) s += attribute("product", product);
    if (!serial.empty()) s += attribute("serial", serial);
    s += "H: descriptors=" + hex(descriptors) + "\n";
    // The blank line closes the record.
    return s + "\n";
}

}  // namespace vrs::sim
