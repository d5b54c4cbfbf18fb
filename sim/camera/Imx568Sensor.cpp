/*
 * Gives HoldSensor the register layout, tells it the bin factor, and decodes gain and black level.
 * Output depth changes only the black level's scale here, not adcBits.
 */
#include "Imx568Sensor.h"

#include <algorithm>

namespace vrs::sim {

Imx568Sensor::Imx568Sensor()
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = 0}) {}

unsigned Imx568Sensor::sensorBin(const SensorRegisterFile& sensor) const {
    return (sensor.value(kBinMode) & 0xFF) == 0x10 ? 2 : 1;
}

void Imx568Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    s.adcBits = 12;
    s.gain = le(sensor, kGain, 2);
    const bool narrow = (sensor.value(kOutputDepth) & 0xFF) == 2;
    // Scaled to 16 bits: 15 at 8-bit output and 240 at 12-bit both give 3840. The cap keeps larger
    // products from wrapping in the cast.
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * (narrow ? 256 : 16), 0xFFFF));
}

}  // namespace vrs::sim
