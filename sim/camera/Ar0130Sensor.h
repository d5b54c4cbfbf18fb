// The AR0130's readout from its 16-bit registers (written whole with 0xB0, read as
// little-endian words with 0xB2). Window and timing live in two register contexts;
// bit 13 of 0x30B0 selects the one the sensor reads, so a context written while
// the other is in use takes effect only at the switch. Each context: row start,
// column start, row end, column end, frame length and integration lines.
//
// Pixel (0, 0) of the sky is sensor column 3, row 6. The sensor times its own frames:
// frame length × 0x300C clock periods, integration lines × the same line time, on
// the 1/90 µs clock or, with bit 14 of 0x30B0, the 0.04 µs one. 0x301A bit 2 streams;
// bit 8 without bit 2 waits for the FPGA's trigger and integrates while it is held
// (its clock rests in low power, and no serial link drops). Gain: the column stage in
// bits 4-5 of 0x30B0 (×2 each), the boost in 0x3EE4 (×1.25), the fine gain in 0x305E
// (1/32 steps); the pedestal 0x301E in 12-bit steps. 0x303C bit 1 reports standby.
#pragma once

#include "SensorModel.h"

namespace vrs::sim {

class Ar0130Sensor : public SensorModel {
  public:
    struct Context {
        uint16_t rowStart, colStart, rowEnd, colEnd, frameLength, integration;
    };
    static constexpr Context kContextA{0x3002, 0x3004, 0x3006, 0x3008, 0x300A, 0x3012};
    static constexpr Context kContextB{0x308C, 0x308A, 0x3090, 0x308E, 0x30AA, 0x3016};
    static constexpr uint16_t kLineLength = 0x300C, kResetStream = 0x301A, kPedestal = 0x301E;
    static constexpr uint16_t kFrameStatus = 0x303C, kFineGain = 0x305E, kSwitch = 0x30B0, kBoost = 0x3EE4;
    static constexpr uint16_t kStreamBit = 0x0004, kTriggerBit = 0x0100;
    static constexpr uint16_t kSwitchContextB = 0x2000, kSwitchSlowClock = 0x4000;
    static constexpr int kFirstColumn = 3, kFirstRow = 6;

    ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const override;
    bool operating(const SensorRegisterFile& sensor) const override;
    std::optional<std::vector<uint8_t>> read(const SensorRegisterFile& sensor, uint16_t reg,
                                             size_t length) const override;
    std::optional<ExposureControl::Timing> ownTiming(const SensorRegisterFile& sensor) const override;
    double triggeredExposureUs(const SensorRegisterFile& sensor,
                               ExposureControl::Clock::duration held) const override;

    static const Context& context(const SensorRegisterFile& sensor);
    // µs per line, from the line length and the clock.
    static double lineTime(const SensorRegisterFile& sensor);
    // Linear gain of the three gain registers.
    static double linearGain(const SensorRegisterFile& sensor);
};

}  // namespace vrs::sim
