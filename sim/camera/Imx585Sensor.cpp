/*
 * Gives HoldSensor the register layout and decodes bin, lead-in lines, gain and black level. The
 * HDR bit is read through one helper because it affects both the margins and the gain base.
 */
#include "Imx585Sensor.h"

#include <algorithm>
#include <cmath>

namespace vrs::sim {

namespace {

bool hdrOf(const SensorRegisterFile& sensor) {
    return (sensor.value(Imx585Sensor::kHdrMode) & 0x10) != 0;
}

}  // namespace

Imx585Sensor::Imx585Sensor()
    : HoldSensor({.hold = kHold,
                  .standby = kStandby,
                  .startX = kStartX,
                  .startY = kStartY,
                  .width = kWidth,
                  .height = kHeight,
                  .shutter = kShutter,
                  .shutterBytes = 3,
                  .shutterLead = 0}) {}

unsigned Imx585Sensor::decodeGain(uint16_t code, bool hcg, bool hdr, uint16_t fine) {
    // Conversion gain wins over HDR for the base, while the step below depends on HDR alone.
    const double base = hcg ? 198 : hdr ? 72 : 45;
    // The fine stage spans the base in 19 steps (27 in HDR).
    const double step = hdr ? 72.0 / 27.0 : 45.0 / 19.0;
    // Integer division, so an odd code counts as the even one below it; 0x80 or less means no
    // attenuation.
    const double steps = fine > 0x80 ? (fine - 0x80) / 2 : 0;
    // Without HDR or conversion gain, code 0 with fine 0xA6 is 19 steps, which cancel the base of
    // 45 and give 0. Code 10 with fine 0x8A gives 30 + 45 - 11.8, rounded to 63.
    return unsigned(std::max(0.0, std::round(3.0 * code + base - steps * step)));
}

unsigned Imx585Sensor::sensorBin(const SensorRegisterFile& sensor) const {
    return (sensor.value(kBinMode) & 0xFF) == 1 ? 2 : 1;
}

HoldSensor::Margins Imx585Sensor::margins(const SensorRegisterFile& sensor, unsigned hwBin) const {
    const int lines = hwBin == 2 ? 11 : 21;
    return {0, hdrOf(sensor) ? 2 * lines : lines};
}

void Imx585Sensor::decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& s) const {
    s.adcBits = 12;
    const bool hcg = (sensor.value(kHcg) & 1) != 0;
    s.highConversionGain = hcg;
    s.gain = decodeGain(uint16_t(le(sensor, kGain, 2)), hcg, hdrOf(sensor), sensor.value(kFineGain) & 0xFF);
    s.blackLevel = uint16_t(std::min<uint32_t>(le(sensor, kBlackLevel, 2) * 16, 0xFFFF));
}

}  // namespace vrs::sim
