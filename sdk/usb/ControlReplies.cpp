/*
 * Converts raw reply bytes into version numbers, signed temperatures, physical units and a
 * terminated string, keeping no state between calls.
 */
#include "ControlReplies.h"

#include <algorithm>
#include <cstring>

#include "DeviceStrings.h"

namespace ControlReplies {

FpgaVersion FpgaVersionOf(const uint8_t (&raw)[kFpgaVersionBytes]) {
    return {raw[0], raw[1], uint32_t(raw[2]) | uint32_t(raw[3]) << 8 | uint32_t(raw[4]) << 16};
}

void Temperatures(const uint8_t* raw, uint16_t length, int16_t* out) {
    // The i + 1 test drops an odd last byte: a length of 5 yields two values.
    for (uint16_t i = 0; i + 1 < length; i += 2) out[i / 2] = int16_t(raw[i] | raw[i + 1] << 8);
}

Climate ClimateOf(const int16_t (&tenths)[kClimateBytes / 2]) {
    return {float(tenths[0]) / 10.0f, float(tenths[2]) / 10.0f, float(tenths[3]) / 10.0f};
}

void SerialInto(const uint8_t (&raw)[kSerialBytes], char* field, std::size_t size) {
    if (!field || size == 0) return;
    // Nothing after the text's end is kept: the field is copied whole to callers.
    std::memset(field, 0, size);
    // A serial that fills all 20 bytes has no NUL, so the scan is bounded.
    const std::size_t length = strnlen(reinterpret_cast<const char*>(raw), kSerialBytes);
    std::memcpy(field, raw, std::min(length, size - 1));
    DeviceStrings::KeepPrintable(field, size);
}

}  // namespace ControlReplies
