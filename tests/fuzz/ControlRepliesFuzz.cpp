// The controller's and the FPGA's answers to the identity and climate requests,
// whatever they hold: the serial number stays a terminated, printable text inside
// its field, the version parts are the reply's bytes, and the temperatures are the
// reply's values, written only where the caller's array has room for them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ControlReplies.h"

namespace {

constexpr uint8_t kGuard = 0xA5;

void CheckSerial(const uint8_t* data, size_t size) {
    uint8_t raw[ControlReplies::kSerialBytes] = {};
    std::memcpy(raw, data, std::min(size, sizeof raw));
    const size_t textLength = strnlen(reinterpret_cast<const char*>(raw), sizeof raw);
    // The camera object's 64-byte field, and the smallest a caller may give.
    for (const size_t fieldSize : {size_t(64), size_t(ControlReplies::kSerialBytes) + 1}) {
        char field[64 + 16];
        std::memset(field, kGuard, sizeof field);
        ControlReplies::SerialInto(raw, field, fieldSize);
        for (size_t i = fieldSize; i < sizeof field; ++i)
            if (uint8_t(field[i]) != kGuard) std::abort();
        if (strnlen(field, fieldSize) != textLength) std::abort();
        for (size_t i = 0; i < fieldSize; ++i) {
            const auto c = uint8_t(field[i]);
            if (i >= textLength) {
                if (c != 0) std::abort();  // zero-filled past the text
            } else if (c < 0x20 || c > 0x7E || (c != raw[i] && c != '?')) {
                std::abort();
            }
        }
    }
}

void CheckFpgaVersion(const uint8_t* data, size_t size) {
    uint8_t raw[ControlReplies::kFpgaVersionBytes] = {};
    std::memcpy(raw, data, std::min(size, sizeof raw));
    const ControlReplies::FpgaVersion v = ControlReplies::FpgaVersionOf(raw);
    if (v.version != raw[0] || v.subVersion != raw[1] || v.build >> 24 ||
        v.build != (raw[2] | raw[3] << 8 | uint32_t(raw[4]) << 16))
        std::abort();
}

void CheckTemperatures(const uint8_t* data, size_t size) {
    // Any reply length the callers may ask for, odd ones included.
    const uint16_t length = uint16_t(std::min<size_t>(size, 64));
    int16_t out[32 + 8];
    std::memset(out, kGuard, sizeof out);
    ControlReplies::Temperatures(data, length, out);
    for (size_t i = 0; i < std::size(out); ++i) {
        if (i >= length / 2u) {
            int16_t untouched;
            std::memset(&untouched, kGuard, sizeof untouched);
            if (out[i] != untouched) std::abort();
        } else if (uint16_t(out[i]) != (data[2 * i] | data[2 * i + 1] << 8)) {
            std::abort();
        }
    }
    int16_t tenths[ControlReplies::kClimateBytes / 2] = {};
    std::memcpy(tenths, out, std::min<size_t>(length / 2u * 2u, sizeof tenths));
    const ControlReplies::Climate c = ControlReplies::ClimateOf(tenths);
    for (const float v : {c.sensor, c.humidity, c.humidityTemp})
        if (!std::isfinite(v) || std::fabs(v) > 3276.8f) std::abort();
    if (std::fabs(c.sensor * 10.0f - float(tenths[0])) > 0.5f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckSerial(data, size);
    CheckFpgaVersion(data, size);
    CheckTemperatures(data, size);
    return 0;
}
