/*
 * Chooses the decoder for a camera's sensor and supplies the parts that decoders share. forModel()
 * maps the model's SensorKind to a SensorModel subclass, and decodeFpga() fills in the FPGA's
 * share of a ReadoutSettings, leaving the sensor's share to the subclass.
 */
#include "SensorModel.h"

#include "Ar0130Sensor.h"
#include "Imx178Sensor.h"
#include "Imx183Sensor.h"
#include "Imx224Sensor.h"
#include "Imx249Sensor.h"
#include "Imx294Sensor.h"
#include "Imx429Sensor.h"
#include "Imx455Sensor.h"
#include "Imx462Sensor.h"
#include "Imx464Sensor.h"
#include "Imx533Sensor.h"
#include "Imx568Sensor.h"
#include "Imx571Sensor.h"
#include "Imx585Sensor.h"
#include "Imx662Sensor.h"
#include "Imx664Sensor.h"
#include "PatternSensor.h"

namespace vrs::sim {

namespace {

// Joins consecutive registers, lowest byte first: 0x18 then 0x0C gives 0x0C18, or 3096. `bytes`
// may be at most 4, the width of the result.
uint32_t fpgaLe(const FpgaRegisterFile& fpga, uint16_t reg, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint32_t{fpga.value(uint16_t(reg + i))} << (8 * i);
    return v;
}

}  // namespace

// Kinds that cover cameras with different sizes or gain scales get the model passed in. A kind
// without a line here falls through to PatternSensor with no error.
std::unique_ptr<SensorModel> SensorModel::forModel(const ProductModel& model) {
    if (model.sensor == SensorKind::Imx455) return std::make_unique<Imx455Sensor>();
    if (model.sensor == SensorKind::Imx533) return std::make_unique<Imx533Sensor>();
    if (model.sensor == SensorKind::Imx571) return std::make_unique<Imx571Sensor>();
    if (model.sensor == SensorKind::Imx585) return std::make_unique<Imx585Sensor>();
    if (model.sensor == SensorKind::Imx429) return std::make_unique<Imx429Sensor>(model);
    if (model.sensor == SensorKind::Imx249) return std::make_unique<Imx249Sensor>();
    if (model.sensor == SensorKind::Imx464) return std::make_unique<Imx464Sensor>();
    if (model.sensor == SensorKind::Imx568) return std::make_unique<Imx568Sensor>();
    if (model.sensor == SensorKind::Imx224) return std::make_unique<Imx224Sensor>();
    if (model.sensor == SensorKind::Imx664) return std::make_unique<Imx664Sensor>(model);
    if (model.sensor == SensorKind::Imx662) return std::make_unique<Imx662Sensor>();
    if (model.sensor == SensorKind::Imx178) return std::make_unique<Imx178Sensor>();
    if (model.sensor == SensorKind::Imx462) return std::make_unique<Imx462Sensor>(model);
    if (model.sensor == SensorKind::Ar0130) return std::make_unique<Ar0130Sensor>();
    if (model.sensor == SensorKind::Imx183) return std::make_unique<Imx183Sensor>();
    if (model.sensor == SensorKind::Imx294) return std::make_unique<Imx294Sensor>(model);
    return std::make_unique<PatternSensor>();
}

std::optional<std::vector<uint8_t>> SensorModel::read(const SensorRegisterFile& sensor, uint16_t reg,
                                                      size_t length) const {
    return sensor.readBytes(reg, length);
}

// Fields such as hwBin, adcBits, gain and blackLevel are not touched and keep what the caller put
// there.
void SensorModel::decodeFpga(const FpgaRegisterFile& fpga, ReadoutSettings& s) {
    s.is16Bit = (fpga.value(2) & 0x80) != 0;
    const uint8_t mode = fpga.value(4);
    // The low four bits hold the factor less one, so it runs from 1 to 16 and outWidth() never
    // divides by 0. Mode 0x91 means 2 x 2, summed, per colour plane.
    s.fpgaBin = (mode & 0x0F) + 1u;
    s.sum = (mode & 0x10) != 0;
    s.colourBin = (mode & 0x80) != 0;
    s.width = fpgaLe(fpga, 12, 2);
    s.height = fpgaLe(fpga, 14, 2);
    // Counted in 4-byte words, and widened before multiplying because 0x40000000 words or more
    // would overflow 32 bits.
    s.payloadBytes = uint64_t{fpgaLe(fpga, 16, 4)} * 4;
    // One unit is 6.4 µs: 15625 gives 100000 µs.
    s.exposureUs = fpgaLe(fpga, 32, 4) * 6.4;
    // Just the value 1 turns the merge on, and outHeight() then halves the line count.
    s.hdrMerge = fpga.value(56) == 1;
    s.hdrGain = uint16_t(fpgaLe(fpga, 50, 2));
    s.hdrLimit = uint16_t(fpgaLe(fpga, 52, 2));
    s.hdrOffset = uint16_t(fpgaLe(fpga, 54, 2));
}

}  // namespace vrs::sim
