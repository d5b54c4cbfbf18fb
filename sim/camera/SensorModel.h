// How a sensor's registers (with the FPGA's) describe its readout. Each sensor the
// virtual camera models decodes its own registers; the FPGA part is common.
#pragma once

#include <memory>

#include "FpgaRegisterFile.h"
#include "ProductModel.h"
#include "ReadoutSettings.h"
#include "SensorRegisterFile.h"

namespace vrs::sim {

class SensorModel {
  public:
    virtual ~SensorModel() = default;

    virtual ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const = 0;
    // Out of standby and powered: the sensor emits lines.
    virtual bool operating(const SensorRegisterFile& sensor) const = 0;

    static std::unique_ptr<SensorModel> forModel(const ProductModel& model);

  protected:
    // Registers 2, 4, 12 and 32: format, bin, size, payload length and exposure.
    static void decodeFpga(const FpgaRegisterFile& fpga, ReadoutSettings& settings);
};

}  // namespace vrs::sim
