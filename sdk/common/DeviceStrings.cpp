/*
 * Turns a USB path, a raw device text and a product ID into bounded, NUL-terminated character
 * fields. The functions share no state and can be called in any order; only the name lookup reads
 * the product table, the other two work on their arguments alone.
 */
#include "DeviceStrings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "VRSProductTable.h"

namespace DeviceStrings {

void FormatPath(char (&text)[kPathSize], uint16_t vendorId, uint16_t productId, uint8_t bus, uint8_t address,
                const uint8_t* ports, int portCount) {
    std::memset(text, 0, sizeof text);
    std::snprintf(text, sizeof text, "%04x:%04x:%04x:%04x", vendorId, productId, bus, address);
    const int count = ports ? std::min(portCount, kMaxPorts) : 0;
    for (int i = 0; i < count; ++i) {
        // Room for the colon, four hex digits and the NUL: port 3 becomes :0003.
        char piece[8];
        std::snprintf(piece, sizeof piece, ":%04x", ports[i]);
        std::strncat(text, piece, sizeof text - 1 - std::strlen(text));
    }
    text[sizeof text - 1] = 0;
}

void KeepPrintable(char* text, std::size_t size) {
    if (!text || size == 0) return;
    // Stops one short of size so that the terminator written below stays inside the buffer.
    const std::size_t length = strnlen(text, size - 1);
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) text[i] = '?';
    }
    text[length] = 0;
}

bool NameFromTable(char* dst, std::size_t size, uint16_t vendorId, uint16_t productId) {
    if (!dst || size == 0 || vendorId != vrs::kVendorId) return false;
    const std::string_view name = vrs::modelNameOf(productId);
    if (name.empty()) return false;
    const std::size_t n = std::min(name.size(), size - 1);
    std::memcpy(dst, name.data(), n);
    dst[n] = 0;
    return true;
}

}  // namespace DeviceStrings
