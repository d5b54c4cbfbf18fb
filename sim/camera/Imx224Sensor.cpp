/*
 * Supplies the IMX224's register addresses to HoldSensor's decoding and turns its gain, ADC and
 * black level codes into settings.
 */
#include "Imx224Sensor.h"

#include <algorithm>

namespace vrs::sim {

Imx224Sensor::Imx224Sensor()
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = 1}) {}

void Imx224Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    const bool hcg = (sensor.value(kGainMode) & 0x10) != 0;
    s.highConversionGain = hcg;
    s.gain = le(sensor, kGain, 2) + (hcg ? 60 : 0);
    const bool adc12 = (sensor.value(kAdcDepth) & 1) != 0;
    s.adcBits = adc12 ? 12 : 10;
    // Both depths land on one 16-bit scale: 240 at 12 bits and 60 at 10 bits each give 3840. From
    // 1024 up, a 10-bit code hits the cap.
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * (adc12 ? 16 : 64), 0xFFFF));
}

}  // namespace vrs::sim
