// The IMX178's readout from its registers (hold 0x3007, standby 0x3000 bit 0): window
// start 0x319C / 0x31A0 and size 0x319E / 0x31A2 in sensor pixels, no sensor binning;
// shutter 0x3034 (3 bytes, the exposure's first line); gain code 0x301F in 0.1 dB, with
// 3 dB more when 0x301B holds the high-conversion value 0x1E; ADC depth 0x300D (2: 14
// bits, else 10); black level 0x3015 in steps of that depth.
//
// Each readout begins with 17 lines before the window.
#pragma once

#include "HoldSensor.h"

namespace vrs::sim {

class Imx178Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3007, kAdcDepth = 0x300D, kBlackLevel = 0x3015;
    static constexpr uint16_t kHcg = 0x301B, kGain = 0x301F, kShutter = 0x3034, kStartX = 0x319C;
    static constexpr uint16_t kWidth = 0x319E, kStartY = 0x31A0, kHeight = 0x31A2;

    Imx178Sensor();

  protected:
    unsigned sensorBin(const SensorRegisterFile&) const override { return 1; }
    Margins margins(const SensorRegisterFile&, unsigned) const override { return {0, 17}; }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;
};

}  // namespace vrs::sim
