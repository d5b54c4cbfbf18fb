/*
 * Supplies the register addresses shared by the IMX174 and IMX249 to HoldSensor's decoding and
 * turns their signal codes into settings.
 */
#include "Imx249Sensor.h"

#include <algorithm>

namespace vrs::sim {

Imx249Sensor::Imx249Sensor()
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 2,
                  .shutterLead = 0}) {}

void Imx249Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    // No conversion gain is decoded here, so highConversionGain keeps its earlier value and the
    // code is the whole gain.
    s.gain = le(sensor, kGain, 2);
    const bool adc12 = (sensor.value(kAdcDepth) & 1) != 0;
    s.adcBits = adc12 ? 12 : 10;
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * (adc12 ? 16 : 64), 0xFFFF));
}

}  // namespace vrs::sim
