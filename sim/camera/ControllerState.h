// What the USB controller's firmware keeps itself: identity, the stream switch, the
// ST4 guide outputs, the temperature readings and its own cooling regulation.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vrs::sim {

class ControllerState {
  public:
    static constexpr size_t kSerialSize = 20;
    static constexpr size_t kStatusSize = 8;
    // Directions 0..3 (east, west, north, south) drive one output each; 4 drops them all.
    static constexpr uint8_t kSt4AllOff = 4;

    ControllerState(uint8_t firmwareVersion, std::string serial);

    uint8_t firmwareVersion() const { return firmwareVersion_; }
    // The serial text, zero-padded to the 20-byte field.
    std::array<uint8_t, kSerialSize> serialField() const;

    void setStreaming(bool on) { streaming_ = on; }
    bool streaming() const { return streaming_; }

    // False for a direction above 4.
    bool setSt4(uint8_t direction, bool on);
    uint8_t st4Mask() const { return st4Mask_; }

    void setTemperatures(std::span<const int16_t> tenthsOfDegree);
    // The first reading, the sensor's, as the thermal model gives it.
    void setSensorTemperature(int16_t tenthsOfDegree);
    // `length` bytes of int16 LE readings (sensor, board, humidity, humidity sensor).
    // With no more than four readings, bytes 8..12 mirror the firmware regulation
    // (target °C as int8, three power bytes left 0, bit 0 of byte 12 = cooling on).
    std::vector<uint8_t> temperatureBlock(size_t length) const;

    void setTargetTemperature(int16_t degrees) { targetTemperature_ = degrees; }
    int16_t targetTemperature() const { return targetTemperature_; }
    void setCooling(bool on) { cooling_ = on; }
    bool cooling() const { return cooling_; }

    // Byte 0 streaming, 1 cooling, 2 ST4 mask, 3 firmware version, 4..7 resets (uint32 LE).
    std::array<uint8_t, kStatusSize> statusBlock() const;

    // A device or bus reset: counted; the stream and the guide outputs stop.
    void reset();
    unsigned resets() const { return resets_; }

  private:
    uint8_t firmwareVersion_;
    std::string serial_;
    bool streaming_ = false;
    uint8_t st4Mask_ = 0;
    std::vector<int16_t> temperatures_{250, 300, 450, 240};
    int16_t targetTemperature_ = 0;
    bool cooling_ = false;
    unsigned resets_ = 0;
};

}  // namespace vrs::sim
