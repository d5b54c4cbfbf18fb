/*
 * Hands the register layout to HoldSensor and decodes gain, ADC depth and black level from the
 * sensor's registers. The model matters only for the conversion gain step, fixed at construction.
 */
#include "Imx462Sensor.h"

#include <algorithm>

namespace vrs::sim {

Imx462Sensor::Imx462Sensor(const ProductModel& model)
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = 1}),
      hcgGain_(model.productId == 0x2901 ? 60 : 80) {}

void Imx462Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    const bool hcg = (sensor.value(kGainMode) & 0x10) != 0;
    s.highConversionGain = hcg;
    // In 0.1 dB: code 100 with high conversion gain gives 300 + 80 = 380, or 360 for product
    // 0x2901.
    s.gain = 3 * (sensor.value(kGain) & 0xFF) + (hcg ? hcgGain_ : 0);
    const bool adc12 = (sensor.value(kAdcDepth) & 1) != 0;
    s.adcBits = adc12 ? 12 : 10;
    // Scaled to 16 bits, so 240 at 12 bits and 60 at 10 bits both give 3840.
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * (adc12 ? 16 : 64), 0xFFFF));
}

}  // namespace vrs::sim
