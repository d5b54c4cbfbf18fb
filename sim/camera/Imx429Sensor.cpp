/*
 * Supplies the IMX429 family's register addresses to HoldSensor's decoding, with a conversion gain
 * step chosen by product.
 */
#include "Imx429Sensor.h"

#include <algorithm>

namespace vrs::sim {

Imx429Sensor::Imx429Sensor(const ProductModel& model)
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = 0}),
      hcgGain_(model.productId == 0x4321 || model.productId == 0x4325 ? 145 : 70) {}

unsigned Imx429Sensor::sensorBin(const SensorRegisterFile& sensor) const {
    // Values other than 2 count as unbinned, so decode() never divides by zero.
    return (sensor.value(kBinMode) & 0xFF) == 2 ? 2 : 1;
}

void Imx429Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    s.adcBits = 12;
    const bool hcg = (sensor.value(kHcg) & 1) != 0;
    s.highConversionGain = hcg;
    // A code of 100 becomes 245 on the two products with the 14.5 dB step and 170 on the others.
    s.gain = le(sensor, kGain, 2) + (hcg ? hcgGain_ : 0);
    // Code 50 becomes 800; from 4096 up the product would no longer fit 16 bits, so it is capped.
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * 16, 0xFFFF));
}

}  // namespace vrs::sim
