/*
 * Decodes the FPGA's registers alone and marks the payload as a pattern.
 */
#include "PatternSensor.h"

namespace vrs::sim {

ReadoutSettings PatternSensor::decode(const SensorRegisterFile&, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    s.pattern = true;
    decodeFpga(fpga, s);
    return s;
}

}  // namespace vrs::sim
