// The IMX174's and IMX249's readout from their registers (hold 0x020C, standby
// 0x0200): window start 0x0301 / 0x0303 and size 0x0305 / 0x0307 in sensor pixels, no
// sensor binning; shutter 0x029A (2 bytes, the exposure's first line); gain 0x0404 in
// 0.1 dB; ADC depth 0x0214 (1: 12 bits, 0: 10 bits); black level 0x0458 in steps of
// that depth.
//
// Each readout begins with 11 lines before the window.
#pragma once

#include "HoldSensor.h"

namespace vrs::sim {

class Imx249Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x0200, kHold = 0x020C, kAdcDepth = 0x0214, kShutter = 0x029A;
    static constexpr uint16_t kStartX = 0x0301, kStartY = 0x0303, kWidth = 0x0305, kHeight = 0x0307;
    static constexpr uint16_t kGain = 0x0404, kBlackLevel = 0x0458;

    Imx249Sensor();

  protected:
    unsigned sensorBin(const SensorRegisterFile&) const override { return 1; }
    Margins margins(const SensorRegisterFile&, unsigned) const override { return {0, 11}; }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;
};

}  // namespace vrs::sim
