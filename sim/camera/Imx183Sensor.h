// The IMX183's readout from its registers (no register hold; standby 0x0000, 0 with
// 0x0001 = 1 operating): readout mode 0x0004..0x0006 (sensor bin 1, 2 or 3, and the
// ADC depth at bin 1), window start 0x006F in sensor lines, and the window's line
// count 3694 − 2 × 0x0071; shutter 0x000B (2 bytes, the exposure's first line, 3
// lines before the exposure at sensor bin 1 and 2, 7 at bin 3); gain code 0x0009
// (2 bytes); black level 0x0045 in 12-bit steps.
//
// The sensor reads whole lines: each line is 96 sensor pixels of margin then every
// column, each readout 18 margin lines (4 at sensor bin 2, 6 at bin 3) then the
// window's lines, binned; the FPGA drops margins and what else lies before the
// picture by its crop register 8. A readout the window cannot supply (the FPGA taking
// margin, or lines past the window or the sensor) is not the sky: FrameStream's
// pattern goes out instead.
#pragma once

#include "SensorModel.h"

namespace vrs::sim {

class Imx183Sensor : public SensorModel {
  public:
    static constexpr uint16_t kStandby = 0x0000, kStart = 0x0001, kReadoutMode = 0x0004, kGain = 0x0009;
    static constexpr uint16_t kShutter = 0x000B, kBlackLevel = 0x0045, kVStart = 0x006F, kVTrim = 0x0071;
    static constexpr uint32_t kFrameLines = 3694, kColumns = 5544;

    ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const override;
    bool operating(const SensorRegisterFile& sensor) const override;
    bool linkNeedsReconnect() const override { return false; }

    // Gain in 0.1 dB from the gain code; the inverse of the driver's encoding.
    static unsigned decodeGain(uint16_t code);
};

}  // namespace vrs::sim
