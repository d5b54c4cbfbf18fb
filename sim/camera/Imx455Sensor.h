// The IMX455's readout from its registers: readout mode 0x0001 (0x86 sensor bin 2,
// 0x89 bin 3; bit 7 12-bit ADC, bit 0 low noise), window starts 0x00A6 (columns of
// 16) and 0x0006, window sizes 0x018C (the line's binned pixels, its margin
// included) and 0x0008 (binned lines after the margin lines), gain 0x002D / 0x067F /
// 0x002E, black level 0x0040; then the FPGA drops the sensor's margin by register 8
// and takes register 12's size.
//
// The sensor emits each line as M_h margin pixels then the window, each readout as
// M_v margin lines then the window: 24 / 34 unbinned, 12 / 14 at bin 2, 8 / 10 at bin
// 3, where there is no horizontal window (the whole binned row).
#pragma once

#include "LargeSensor.h"

namespace vrs::sim {

class Imx455Sensor : public LargeSensor {
  public:
    static constexpr uint16_t kReadoutMode = 0x0001, kVStart = 0x0006, kVSize = 0x0008, kShutter = 0x0016;
    static constexpr uint16_t kGainMode = 0x002D, kAnalogGain = 0x002E, kBlackLevel = 0x0040;
    static constexpr uint16_t kHStart = 0x00A6, kHSize = 0x018C, kPower = 0x019E;
    // The supply sequence register: 0x01, 0x11, then 0x10 leaves the sensor powered down.
    static constexpr uint16_t kSupply = 0x01A7, kSuppliesOff = 0x10;

    Imx455Sensor() : LargeSensor(kPower) {}

    ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const override;
    bool operating(const SensorRegisterFile& sensor) const override;
    bool poweredDown(const SensorRegisterFile& sensor) const override;
};

}  // namespace vrs::sim
