/*
 * Gives HoldSensor the register layout and decodes a gain whose conversion step depends on two
 * registers, plus the black level, on a 12-bit scale.
 */
#include "Imx662Sensor.h"

#include <algorithm>

namespace vrs::sim {

Imx662Sensor::Imx662Sensor()
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = 0}) {}

void Imx662Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    s.adcBits = 12;
    const bool hcg = (sensor.value(kHcg) & 1) != 0;
    const bool upper = (sensor.value(kGainRange) & 0xFF) == 0x20;
    s.highConversionGain = hcg;
    // The upper range counts only while conversion gain is on: code 20 gives 60 with it off, 213
    // with it on and 279 in the upper range.
    s.gain = 3 * le(sensor, kGain, 2) + (hcg ? (upper ? 219 : 153) : 0);
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * 16, 0xFFFF));
}

}  // namespace vrs::sim
