// The IMX464's readout from its registers (hold 0x3001, standby 0x3000): window start
// 0x302C / 0x3074, counted from the first effective pixel (36) and line (60), and size
// 0x302E / 0x3076 in sensor pixels, no sensor binning; shutter 0x3058 (3 bytes, the
// exposure's first line); gain code 0x30E8 in 0.3 dB steps, with the high conversion
// gain of 0x3019 adding 8.3 dB; black level 0x3302 in 12-bit steps. The ADC keeps 12 bits.
//
// Each readout begins with 22 lines before the window.
#pragma once

#include "HoldSensor.h"

namespace vrs::sim {

class Imx464Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3001, kHcg = 0x3019, kStartX = 0x302C;
    static constexpr uint16_t kWidth = 0x302E, kShutter = 0x3058, kStartY = 0x3074, kHeight = 0x3076;
    static constexpr uint16_t kGain = 0x30E8, kBlackLevel = 0x3302;

    Imx464Sensor();

  protected:
    unsigned sensorBin(const SensorRegisterFile&) const override { return 1; }
    // The window registers' own offsets count as lead-in, with the 22 lines.
    Margins margins(const SensorRegisterFile&, unsigned) const override { return {36, 60 + 22}; }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;
};

}  // namespace vrs::sim
