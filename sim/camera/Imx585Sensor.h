// The IMX585's readout from its registers (hold 0x3001, standby 0x3000):
// window start 0x303C / 0x3044 and size 0x303E / 0x3046 in sensor pixels; sensor
// bin 2 when 0x301B is 1; the two-readout HDR mode when 0x301A has bit 4; shutter
// 0x3050 (3 bytes, the exposure's first line); gain 0x306C (code in 0.3 dB steps above
// a base of 4.5 dB, 19.8 dB with conversion gain 0x3030 on, 7.2 dB in HDR) with the
// fine attenuation 0x423D (0x80 + 2 per step) below the base; black level 0x30DC in
// 12-bit steps. The ADC keeps 12 bits.
//
// Each readout begins with 21 lines before the window (11 at sensor bin 2), twice as
// many in HDR, where the lines of the two readouts alternate; no pixels before it in a line.
#pragma once

#include "HoldSensor.h"

namespace vrs::sim {

class Imx585Sensor : public HoldSensor {
  public:
    static constexpr uint16_t kStandby = 0x3000, kHold = 0x3001, kHdrMode = 0x301A, kBinMode = 0x301B;
    static constexpr uint16_t kHcg = 0x3030, kStartX = 0x303C, kWidth = 0x303E, kStartY = 0x3044;
    static constexpr uint16_t kHeight = 0x3046, kShutter = 0x3050, kGain = 0x306C, kBlackLevel = 0x30DC;
    static constexpr uint16_t kFineGain = 0x423D;

    Imx585Sensor();

    // Gain in 0.1 dB from the gain registers.
    static unsigned decodeGain(uint16_t code, bool hcg, bool hdr, uint16_t fine);

  protected:
    unsigned sensorBin(const SensorRegisterFile& sensor) const override;
    Margins margins(const SensorRegisterFile& sensor, unsigned hwBin) const override;
    void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const override;
};

}  // namespace vrs::sim
