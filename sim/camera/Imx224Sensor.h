// The IMX224's readout from its registers (hold 0x3001, standby 0x3000): window start
// 0x303C / 0x3038 and size 0x303E / 0x303A in sensor pixels, no sensor binning; shutter
// 0x3020 (3 bytes, one line before the exposure's first); gain 0x3014 in 0.1 dB, with
// the high conversion gain of 0x3009 bit 4 adding 6 dB; ADC depth 0x3005 (1: 12 bits,
// 0: 10 bits); black level 0x300A in steps of that depth.
//
// Each readout begins with 7 lines, and each line with 4 pixels, before the window.
#pragma once

#include "HoldSensor.h"

namespace vrs::sim {

class Imx224Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3001, kAdcDepth = 0x3005, kGainMode = 0x3009;
    static constexpr uint16_t kBlackLevel = 0x300A, kGain = 0x3014, kShutter = 0x3020, kStartY = 0x3038;
    static constexpr uint16_t kHeight = 0x303A, kStartX = 0x303C, kWidth = 0x303E;

    Imx224Sensor();

  protected:
    unsigned sensorBin(const SensorRegisterFile&) const override { return 1; }
    Margins margins(const SensorRegisterFile&, unsigned) const override { return {4, 7}; }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;
};

}  // namespace vrs::sim
