// A sensor whose register programming is not modelled: it is always operating and
// the FPGA sends FrameStream's fixed pattern in the length register 12 asks for.
#pragma once

#include "SensorModel.h"

namespace vrs::sim {

class PatternSensor : public SensorModel {
  public:
    ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const override;
    bool operating(const SensorRegisterFile&) const override { return true; }
};

}  // namespace vrs::sim
