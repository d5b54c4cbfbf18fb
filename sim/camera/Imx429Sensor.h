// The IMX428's, IMX429's and IMX432's readout from their registers (hold 0x3034, standby
// 0x3000): window start 0x3120 / 0x3122 and size 0x3124 / 0x3126, in binned pixels when
// 0x303C is 2 (sensor bin 2, not on the IMX432), no lines before the window; shutter 0x3240 (3 bytes,
// the exposure's first line); gain 0x3514 in 0.1 dB, with the high conversion gain of
// 0x3510 adding 7 dB (14.5 dB on the IMX432); black level 0x35C0 in 12-bit steps. The
// ADC keeps 12 bits.
#pragma once

#include "HoldSensor.h"
#include "ProductModel.h"

namespace vrs::sim {

class Imx429Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3034, kBinMode = 0x303C, kStartX = 0x3120;
    static constexpr uint16_t kStartY = 0x3122, kWidth = 0x3124, kHeight = 0x3126, kShutter = 0x3240;
    static constexpr uint16_t kHcg = 0x3510, kGain = 0x3514, kBlackLevel = 0x35C0;

    // The IMX429, or the IMX428 or IMX432 for their models.
    explicit Imx429Sensor(const ProductModel& model);

  protected:
    unsigned sensorBin(const SensorRegisterFile& sensor) const override;
    bool windowInBinnedPixels() const override { return true; }
    Margins margins(const SensorRegisterFile&, unsigned) const override { return {0, 0}; }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;

  private:
    unsigned hcgGain_;  // 0.1 dB
};

}  // namespace vrs::sim
