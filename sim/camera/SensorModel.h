// How a sensor's registers (with the FPGA's) describe its readout. Each sensor the
// virtual camera models decodes its own registers; the FPGA part is common.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ExposureControl.h"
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
    // The register whose non-zero value holds register writes back (SensorRegisterFile.h).
    virtual std::optional<uint16_t> holdRegister() const { return std::nullopt; }
    // After low power the sensor's data link waits for the FPGA's reconnect pulse.
    virtual bool linkNeedsReconnect() const { return true; }
    // An exposure ending while the link is down waits for it (ExposureControl).
    virtual bool readoutWaitsForLink() const { return false; }
    // The sensor's own power state is low power.
    virtual bool asleep(const SensorRegisterFile&) const { return false; }
    // The sensor's power-down sequence has run: it draws no power until a reset.
    virtual bool poweredDown(const SensorRegisterFile&) const { return false; }

    // A register read (0xB2); by default one byte per address.
    virtual std::optional<std::vector<uint8_t>> read(const SensorRegisterFile& sensor, uint16_t reg,
                                                     size_t length) const;
    // A sensor that times its own frames gives its timing; else the FPGA's registers do.
    virtual std::optional<ExposureControl::Timing> ownTiming(const SensorRegisterFile&) const {
        return std::nullopt;
    }
    // The exposure, µs, of a sensor that integrates while the FPGA's trigger is held
    // (Timing::triggerWidth), from how long it was held.
    virtual double triggeredExposureUs(const SensorRegisterFile&,
                                       ExposureControl::Clock::duration held) const {
        return std::chrono::duration<double, std::micro>(held).count();
    }

    static std::unique_ptr<SensorModel> forModel(const ProductModel& model);

  protected:
    // Registers 2, 4, 12, 32 and 50..56: format, bin, size, payload length, exposure
    // and the HDR merge.
    static void decodeFpga(const FpgaRegisterFile& fpga, ReadoutSettings& settings);
};

}  // namespace vrs::sim
