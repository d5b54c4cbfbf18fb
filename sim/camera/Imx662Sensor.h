// The IMX662's readout from its registers (hold 0x3001, standby 0x3000): window start
// 0x303C / 0x3044 and size 0x303E / 0x3046 in sensor pixels, no sensor binning, no
// lines before the window; shutter 0x3050 (3 bytes, the exposure's first line); gain
// code 0x3070 in 0.3 dB steps, with the high conversion gain of 0x3030 adding 15.3 dB,
// or 21.9 dB in the upper range the protected register 0x3C45 selects (0x20); black
// level 0x30DC in 12-bit steps at either ADC depth.
#pragma once

#include "HoldSensor.h"

namespace vrs::sim {

class Imx662Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3001, kHcg = 0x3030;
    static constexpr uint16_t kStartX = 0x303C, kWidth = 0x303E, kStartY = 0x3044, kHeight = 0x3046;
    static constexpr uint16_t kShutter = 0x3050, kGain = 0x3070, kBlackLevel = 0x30DC, kGainRange = 0x3C45;

    Imx662Sensor();

  protected:
    unsigned sensorBin(const SensorRegisterFile&) const override { return 1; }
    Margins margins(const SensorRegisterFile&, unsigned) const override { return {0, 0}; }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;
};

}  // namespace vrs::sim
