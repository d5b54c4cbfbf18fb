// The IMX294's and IMX492's readout from their registers (hold 0x302B, standby 0x3000
// with 0x3111 its low-power switch). The IMX492 bins by 2 in the sensor while its mode
// list holds the bin-2 set (0x3278 = 1); the IMX294 always reads out in that mode.
// Window: first column 0x3036 past a column offset (48 in the bin-2 mode, 96 unbinned)
// up to the column 0x3038 ends before, first line 0x30E0 in units of 4 lines (8
// unbinned), window lines 0x3132. Shutter 0x302C: the exposure's first line of the
// frame the FPGA drives, three lines more unbinned. Gain code 0x300A = trunc(2048 (1 -
// 10^(-g'/200))), with the high conversion gain of 0x3092 adding 12 dB; black level
// 0x3042, 10 steps higher unbinned.
//
// Each readout begins with 18 lines before the window, 34 unbinned.
#pragma once

#include "ProductModel.h"
#include "SensorModel.h"

namespace vrs::sim {

class Imx294Sensor : public SensorModel {
  public:
    static constexpr uint16_t kStandby = 0x3000, kGain = 0x300A, kHold = 0x302B, kShutter = 0x302C;
    static constexpr uint16_t kStartX = 0x3036, kEndX = 0x3038, kBlackLevel = 0x3042, kHcg = 0x3092;
    static constexpr uint16_t kStartLine = 0x30E0, kLowPower = 0x3111, kWindowLines = 0x3132;
    static constexpr uint16_t kModeList = 0x3278;

    explicit Imx294Sensor(const ProductModel& model) : imx492_(model.productId == 0x2945) {}

    ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const override;
    bool operating(const SensorRegisterFile& sensor) const override;
    std::optional<uint16_t> holdRegister() const override { return kHold; }
    bool linkNeedsReconnect() const override { return false; }

    // Gain in 0.1 dB above the conversion-gain step, from the code; the driver's inverse.
    static unsigned decodeGain(uint16_t code);

  private:
    bool imx492_;
};

}  // namespace vrs::sim
