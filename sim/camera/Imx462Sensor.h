// The IMX462's (and IMX290's) readout from its registers (hold 0x3001, standby 0x3000):
// window start 0x3040 / 0x303C and size 0x3042 / 0x303E in sensor pixels, no sensor
// binning; shutter 0x3020 (3 bytes, one line before the exposure's first); gain code
// 0x3014 in 0.3 dB steps, with the high conversion gain of 0x3009 bit 4 adding 8 dB
// (6 dB on the IMX290); ADC depth 0x3005 (1: 12 bits, 0: 10 bits); black level 0x300A
// in steps of that depth.
//
// Each readout begins with 7 lines before the window.
#pragma once

#include "HoldSensor.h"
#include "ProductModel.h"

namespace vrs::sim {

class Imx462Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3001, kAdcDepth = 0x3005, kGainMode = 0x3009;
    static constexpr uint16_t kBlackLevel = 0x300A, kGain = 0x3014, kShutter = 0x3020, kStartY = 0x303C;
    static constexpr uint16_t kHeight = 0x303E, kStartX = 0x3040, kWidth = 0x3042;

    explicit Imx462Sensor(const ProductModel& model);

  protected:
    unsigned sensorBin(const SensorRegisterFile&) const override { return 1; }
    Margins margins(const SensorRegisterFile&, unsigned) const override { return {0, 7}; }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;

  private:
    unsigned hcgGain_;  // 0.1 dB
};

}  // namespace vrs::sim
