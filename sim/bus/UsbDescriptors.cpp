/*
 * Builds the raw descriptor bytes of simulated devices and hubs. forDevice() and forHub() fill a
 * set once, with a BOS descriptor only at SuperSpeed, and the accessors then just read it. The
 * link's speed decides versions and packet sizes, not the speed in the identity, so a SuperSpeed
 * device on a high-speed link gets a high-speed set. Strings are kept as UTF-8 and converted on
 * each string() call.
 */
#include "UsbDescriptors.h"

#include <algorithm>

namespace vrs::sim {
namespace {

// USB fields are little-endian whatever the host: 0x0320 becomes 20 03.
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, static_cast<uint16_t>(x));
    put16(v, static_cast<uint16_t>(x >> 16));
}

// UTF-8 to the UTF-16LE of a string descriptor (code points beyond the BMP become '?').
std::vector<uint16_t> utf16(const std::string& s) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        unsigned cp = c, extra = 0;
        // The lead byte gives the number of continuation bytes, each adding six bits: C3 A9 starts
        // as 3 and ends as 3 << 6 | 0x29 = 0xE9. A sequence cut off by the end of the string
        // yields the bits read so far.
        if (c >= 0xF0)
            cp = c & 0x07, extra = 3;
        else if (c >= 0xE0)
            cp = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            cp = c & 0x1F, extra = 1;
        ++i;
        for (; extra > 0 && i < s.size(); --extra, ++i)
            cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
        out.push_back(cp > 0xFFFF ? u'?' : static_cast<uint16_t>(cp));
    }
    return out;
}

std::vector<uint8_t> deviceDescriptor(UsbSpeed link, uint16_t bcdUsb, uint8_t cls, uint8_t protocol,
                                      uint16_t vid, uint16_t pid, uint16_t bcdDevice, uint8_t iManufacturer,
                                      uint8_t iProduct, uint8_t iSerial) {
    std::vector<uint8_t> d{18, 1};
    put16(d, bcdUsb);
    // At SuperSpeed the endpoint zero packet size is an exponent, 2^9 = 512; at high speed it is
    // the plain byte count.
    d.insert(d.end(), {cls, 0, protocol, static_cast<uint8_t>(link == UsbSpeed::Super ? 9 : 64)});
    put16(d, vid);
    put16(d, pid);
    put16(d, bcdDevice);
    d.insert(d.end(), {iManufacturer, iProduct, iSerial, 1});
    return d;
}

// One interface with one IN endpoint (plus its SuperSpeed companion).
std::vector<uint8_t> configurationDescriptor(UsbSpeed link, uint8_t attributes, uint8_t maxPower,
                                             uint8_t interfaceClass, uint8_t endpointType, uint16_t maxPacket,
                                             uint8_t interval, uint8_t maxBurst, uint16_t bytesPerInterval) {
    const bool super = link == UsbSpeed::Super;
    // Must equal the bytes appended below: 25 at high speed, 31 with the companion. A host reads
    // the whole configuration by this length, so adding a descriptor means raising it.
    const uint16_t total = 9 + 9 + 7 + (super ? 6 : 0);
    std::vector<uint8_t> c{9, 2};
    put16(c, total);
    c.insert(c.end(), {1, 1, 0, attributes, maxPower});
    c.insert(c.end(), {9, 4, 0, 0, 1, interfaceClass, 0, 0, 0});
    c.insert(c.end(), {7, 5, UsbDescriptors::kBulkInEndpoint, endpointType});
    put16(c, maxPacket);
    c.push_back(interval);
    if (super) {
        c.insert(c.end(), {6, 0x30, maxBurst, 0});
        put16(c, bytesPerInterval);
    }
    return c;
}

std::vector<uint8_t> superSpeedBos() {
    std::vector<uint8_t> b{5, 0x0F};
    // Total length of the header and the two capabilities, 22 bytes; the next byte is the
    // capability count. Both change if a capability is added.
    put16(b, 5 + 7 + 10);
    b.push_back(2);
    b.insert(b.end(), {7, 0x10, 0x02});  // USB 2.0 extension: LPM
    put32(b, 0x00000002);
    b.insert(b.end(), {10, 0x10, 0x03, 0});  // SuperSpeed: high and super speed, U1/U2 exit latencies
    put16(b, 0x000C);
    b.insert(b.end(), {2, 10});
    put16(b, 0x07FF);
    return b;
}

}  // namespace

UsbDescriptors UsbDescriptors::forDevice(const UsbIdentity& id, UsbSpeed link) {
    UsbDescriptors d;
    const bool super = link == UsbSpeed::Super;
    d.bulkMaxPacket_ = super ? 1024 : 512;
    // Returns the 1-based position in strings_, or 0 for an empty string, which tells the host
    // there is none. Without a product string, manufacturer and serial get 1 and 2.
    auto index = [&](const std::string& s) -> uint8_t {
        if (s.empty()) return 0;
        d.strings_.push_back(s);
        return static_cast<uint8_t>(d.strings_.size());
    };
    // Separate statements fix the numbering; as function arguments these calls could run in any
    // order.
    const uint8_t iManufacturer = index(id.manufacturer);
    const uint8_t iProduct = index(id.product);
    const uint8_t iSerial = index(id.serial);
    d.device_ = deviceDescriptor(link, super ? 0x0320 : 0x0200, 0, 0, id.vendorId, id.productId, id.bcdDevice,
                                 iManufacturer, iProduct, iSerial);
    // The power unit depends on the speed: 0x4B is 75 x 8 mA = 600 mA at SuperSpeed, 0xFA is 250 x
    // 2 mA = 500 mA at high speed. A burst value of 15 means up to 16 packets.
    d.configuration_ =
        configurationDescriptor(link, 0x80, super ? 0x4B : 0xFA, 0xFF, 0x02, d.bulkMaxPacket_, 0, 15, 0);
    if (super) d.bos_ = superSpeedBos();
    return d;
}

UsbDescriptors UsbDescriptors::forHub(UsbSpeed link, uint16_t vendorId, uint16_t productId) {
    UsbDescriptors d;
    const bool super = link == UsbSpeed::Super;
    d.device_ = deviceDescriptor(link, super ? 0x0300 : 0x0200, 9, super ? 3 : 1, vendorId, productId, 0x0100,
                                 0, 0, 0);
    // The interval is an exponent over 125 us units: 12 polls every 2^11 units, or 256 ms, and 8
    // every 16 ms.
    d.configuration_ = configurationDescriptor(link, 0xE0, 0, 9, 0x03, super ? 2 : 1, super ? 8 : 12, 0, 2);
    if (super) d.bos_ = superSpeedBos();
    return d;
}

std::optional<std::vector<uint8_t>> UsbDescriptors::string(uint8_t index) const {
    if (index == 0) return std::vector<uint8_t>{4, 3, 0x09, 0x04};
    if (index > strings_.size()) return std::nullopt;
    std::vector<uint16_t> units = utf16(strings_[index - 1]);
    // The length must fit one byte: 126 units give 254, while 127 would give 256 and wrap to 0.
    units.resize(std::min<size_t>(units.size(), 126));
    std::vector<uint8_t> s{static_cast<uint8_t>(2 + 2 * units.size()), 3};
    for (uint16_t u : units) put16(s, u);
    return s;
}

// The BOS is left out, as in the kernel's file; it is reachable only by a control request.
std::vector<uint8_t> UsbDescriptors::sysfsBlob() const {
    std::vector<uint8_t> blob = device_;
    blob.insert(blob.end(), configuration_.begin(), configuration_.end());
    return blob;
}

}  // namespace vrs::sim
