/*
 * Serves two sensors with one register layout. The product ID, tested at construction, settles the
 * shutter lead and the conversion gain step; after that the decoding is the same for both.
 */
#include "Imx664Sensor.h"

#include <algorithm>

namespace vrs::sim {

namespace {

// Any other product ID gets the IMX678's values, so a new model that differs needs its own case in
// both places that use this test.
bool isImx664(const ProductModel& model) {
    return model.productId == 0x6640;
}

}  // namespace

Imx664Sensor::Imx664Sensor(const ProductModel& model)
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = isImx664(model) ? 1u : 0u}),
      hcgGain_(isImx664(model) ? 153 : 83) {}

unsigned Imx664Sensor::sensorBin(const SensorRegisterFile& sensor) const {
    return (sensor.value(kBinMode) & 0xFF) == 1 ? 2 : 1;
}

void Imx664Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    s.adcBits = 12;
    const bool hcg = (sensor.value(kHcg) & 1) != 0;
    s.highConversionGain = hcg;
    // Code 10 with high conversion gain on gives 183 for the IMX664 and 113 for the IMX678.
    s.gain = 3 * le(sensor, kGain, 2) + (hcg ? hcgGain_ : 0);
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * 16, 0xFFFF));
}

}  // namespace vrs::sim
