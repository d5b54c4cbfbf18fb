/*
 * Supplies the IMX178's register addresses to HoldSensor's decoding and turns its gain, ADC and
 * black level codes into settings.
 */
#include "Imx178Sensor.h"

#include <algorithm>

namespace vrs::sim {

Imx178Sensor::Imx178Sensor()
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = 0}) {}

void Imx178Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    const bool hcg = (sensor.value(kHcg) & 0xFF) == 0x1E;
    s.highConversionGain = hcg;
    s.gain = le(sensor, kGain, 2) + (hcg ? 30 : 0);
    const bool adc14 = (sensor.value(kAdcDepth) & 0xFF) == 2;
    s.adcBits = adc14 ? 14 : 10;
    // Scales to 16 bits: 50 becomes 200 at 14 bits and 3200 at 10. The cap keeps larger codes from
    // wrapping in the cast.
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * (adc14 ? 4 : 64), 0xFFFF));
}

}  // namespace vrs::sim
