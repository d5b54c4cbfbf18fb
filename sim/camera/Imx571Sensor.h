// The IMX571's readout from its registers: readout mode 0x0001 (5 sensor bin 2, 7
// bin 3, else the sensor mode), ADC set-up 0x0002 (0x80 the 16-bit ADC), vertical
// start 0x0008 (25 rows of lead), window lines 0x000A (binned), gain 0x002F / 0x067F
// / 0x0030, black level 0x0042; power state 0x01EE. There is no horizontal window: the
// FPGA cuts the columns.
//
// The sensor emits each line as M_h margin pixels then the row, each readout as M_v
// margin lines then the window: 24 / 34 unbinned, 12 / 16 at bin 2, 8 / 10 at bin 3.
#pragma once

#include "LargeSensor.h"

namespace vrs::sim {

class Imx571Sensor : public LargeSensor {
  public:
    static constexpr uint16_t kReadoutMode = 0x0001, kAdcMode = 0x0002, kVStart = 0x0008, kVSize = 0x000A;
    static constexpr uint16_t kGainMode = 0x002F, kAnalogGain = 0x0030, kBlackLevel = 0x0042;
    static constexpr uint16_t kPower = 0x01EE;

    Imx571Sensor() : LargeSensor(kPower) {}

    ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const override;
    // The FPGA reads the sensor out once its link is back after low power.
    bool readoutWaitsForLink() const override { return true; }
};

}  // namespace vrs::sim
