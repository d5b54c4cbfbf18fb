// The IMX533's readout from its registers: readout mode 0x0001 (0x88 sensor bin 3,
// 0x84 bin 2; bit 7 12-bit ADC, bit 0 low noise), vertical start 0x0006 (15 rows
// of lead), horizontal start 0x00A6 in columns of 16 and line length 0x018C while
// 0x00A5 is 1, window lines 0x0008 (binned), gain 0x002D /
// 0x067F / 0x0030, black level 0x0040 in 14-bit steps (12-bit steps on a 12-bit
// readout); the FPGA drops the sensor's margin by register 8.
//
// Each readout starts with M_v margin lines: 18 unbinned, 10 at bin 2, 8 at bin 3.
// Lines have no horizontal margin; binned lines are sent whole, for the FPGA to cut.
#pragma once

#include "LargeSensor.h"

namespace vrs::sim {

class Imx533Sensor : public LargeSensor {
  public:
    static constexpr uint16_t kReadoutMode = 0x0001, kVStart = 0x0006, kVSize = 0x0008, kGainMode = 0x002D;
    static constexpr uint16_t kAnalogGain = 0x0030, kBlackLevel = 0x0040, kColumnMode = 0x00A5;
    static constexpr uint16_t kHStart = 0x00A6, kHSize = 0x018C, kPower = 0x019E;

    Imx533Sensor() : LargeSensor(kPower) {}

    ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const override;
    // The FPGA reads the sensor out once its link is back after low power.
    bool readoutWaitsForLink() const override { return true; }
};

}  // namespace vrs::sim
