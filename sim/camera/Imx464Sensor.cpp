/*
 * Gives HoldSensor the register layout and decodes the gain and black level on a fixed 12-bit ADC.
 */
#include "Imx464Sensor.h"

#include <algorithm>

namespace vrs::sim {

Imx464Sensor::Imx464Sensor()
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = 0}) {}

void Imx464Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    s.adcBits = 12;
    const bool hcg = (sensor.value(kHcg) & 1) != 0;
    s.highConversionGain = hcg;
    // Code 10 gives 30, or 113 (11.3 dB) with high conversion gain.
    s.gain = 3 * le(sensor, kGain, 2) + (hcg ? 83 : 0);
    // Capped before the cast: 4096 * 16 is 65536, which would wrap to 0.
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * 16, 0xFFFF));
}

}  // namespace vrs::sim
