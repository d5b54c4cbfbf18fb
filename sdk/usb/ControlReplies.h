// What the camera's controller and FPGA answer to the identity and climate
// requests, taken apart with no device: the link reads the bytes, these say what
// they mean, whatever the camera put in them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ControlReplies {

inline constexpr uint16_t kSerialBytes = 20;
inline constexpr uint16_t kStatusBytes = 8;
inline constexpr uint16_t kFpgaVersionBytes = 5;
// Four int16 values: sensor, (unused), humidity and the humidity sensor's temperature.
inline constexpr uint16_t kClimateBytes = 8;

struct FpgaVersion {
    uint8_t version = 0;
    uint8_t subVersion = 0;
    uint32_t build = 0;  // 24 bits
};
// Byte 0 the version, byte 1 the sub-version, bytes 2-4 the build, little-endian.
FpgaVersion FpgaVersionOf(const uint8_t (&raw)[kFpgaVersionBytes]);

// The `length / 2` little-endian int16 values of a temperature reply into `out`.
void Temperatures(const uint8_t* raw, uint16_t length, int16_t* out);

struct Climate {
    float sensor = 0;        // °C
    float humidity = 0;      // %
    float humidityTemp = 0;  // °C
};
// Values in tenths, as the temperature request answers them.
Climate ClimateOf(const int16_t (&tenths)[kClimateBytes / 2]);

// The serial number field (zero-filled, `size` bytes, at least kSerialBytes + 1)
// from the reply: the text up to its first NUL, printable ASCII only, zeros after.
void SerialInto(const uint8_t (&raw)[kSerialBytes], char* field, std::size_t size);

}  // namespace ControlReplies
