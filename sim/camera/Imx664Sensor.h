// The IMX664's and IMX678's readout from their registers (hold 0x3001, standby
// 0x3000): window start 0x303C / 0x3044 and size 0x303E / 0x3046 in sensor pixels;
// sensor bin 2 when 0x301B is 1; shutter 0x3050 (3 bytes; the IMX664 starts its
// exposure one line after it); gain code 0x3070 in 0.3 dB steps, with the high
// conversion gain of 0x3030 adding 15.3 dB (IMX664) or 8.3 dB (IMX678); black level
// 0x30DC in 12-bit steps. The ADC keeps 12 bits.
//
// Each readout begins with 21 lines before the window (11 at sensor bin 2).
#pragma once

#include "HoldSensor.h"
#include "ProductModel.h"

namespace vrs::sim {

class Imx664Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3001, kBinMode = 0x301B, kHcg = 0x3030;
    static constexpr uint16_t kStartX = 0x303C, kWidth = 0x303E, kStartY = 0x3044, kHeight = 0x3046;
    static constexpr uint16_t kShutter = 0x3050, kGain = 0x3070, kBlackLevel = 0x30DC;

    // The IMX664, or the IMX678 for its models.
    explicit Imx664Sensor(const ProductModel& model);

  protected:
    unsigned sensorBin(const SensorRegisterFile& sensor) const override;
    Margins margins(const SensorRegisterFile&, unsigned hwBin) const override {
        return {0, hwBin == 2 ? 11 : 21};
    }
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;

  private:
    unsigned hcgGain_;  // 0.1 dB
};

}  // namespace vrs::sim
