// The IMX568's readout from its registers (hold 0x3034, standby 0x3000): window start
// 0x3120 / 0x3122 and size 0x3124 / 0x3126, in binned pixels when 0x303C is 0x10
// (sensor bin 2); shutter 0x3240 (3 bytes, the exposure's first line); gain 0x3514 in
// 0.1 dB; output depth 0x3430 (2: 8 bits, else 12); black level 0x35B4 in steps of that
// depth. The ADC keeps 12 bits.
//
// Each readout begins with 69 lines before the window (37 at sensor bin 2).
#pragma once

#include "HoldSensor.h"

namespace vrs::sim {

class Imx568Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3034, kBinMode = 0x303C, kStartX = 0x3120;
    static constexpr uint16_t kStartY = 0x3122, kWidth = 0x3124, kHeight = 0x3126, kShutter = 0x3240;
    static constexpr uint16_t kOutputDepth = 0x3430, kGain = 0x3514, kBlackLevel = 0x35B4;

    Imx568Sensor();

  protected:
    unsigned sensorBin(const SensorRegisterFile& sensor) const override;
    bool windowInBinnedPixels() const override { return true; }
    Margins margins(const SensorRegisterFile&, unsigned hwBin) const override {
        return {0, hwBin == 2 ? 37 : 69};
    }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;
};

}  // namespace vrs::sim
