#include "Ar0130Sensor.h"

#include <algorithm>
#include <cmath>

namespace vrs::sim {

namespace {

constexpr double kFastClockUs = 1.0 / 90.0, kSlowClockUs = 0.04;
constexpr uint16_t kBoostOn = 0xD308;
// What a held trigger's width is taken to (see triggeredExposureUs).
constexpr double kTriggerStepUs = 100000;

}  // namespace

const Ar0130Sensor::Context& Ar0130Sensor::context(const SensorRegisterFile& sensor) {
    return (sensor.value(kSwitch) & kSwitchContextB) ? kContextB : kContextA;
}

double Ar0130Sensor::lineTime(const SensorRegisterFile& sensor) {
    const double clock = (sensor.value(kSwitch) & kSwitchSlowClock) ? kSlowClockUs : kFastClockUs;
    return sensor.value(kLineLength) * clock;
}

double Ar0130Sensor::linearGain(const SensorRegisterFile& sensor) {
    const unsigned stage = (sensor.value(kSwitch) >> 4) & 3;
    const double boost = sensor.value(kBoost) == kBoostOn ? 1.25 : 1.0;
    // With stage 1, boost on and fine gain 0x40 this gives 2 × 1.25 × 64 / 32 = 5.
    return double(1u << stage) * boost * (sensor.value(kFineGain) & 0xFF) / 32.0;
}

ReadoutSettings Ar0130Sensor::decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    decodeFpga(fpga, s);
    const Context& c = context(sensor);
    s.hwBin = 1;
    s.adcBits = 12;
    s.hwX = int(sensor.value(c.colStart)) - kFirstColumn;
    s.hwY = int(sensor.value(c.rowStart)) - kFirstRow;
    // Start and end are both the window's own columns and rows.
    s.sensorColumns = uint32_t(std::max(int(sensor.value(c.colEnd)) - int(sensor.value(c.colStart)) + 1, 0));
    s.sensorRows = uint32_t(std::max(int(sensor.value(c.rowEnd)) - int(sensor.value(c.rowStart)) + 1, 0));
    const double gain = linearGain(sensor);
    s.gain = gain > 1.0 ? unsigned(std::lround(200.0 * std::log10(gain))) : 0;
    s.blackLevel = uint16_t(std::min(65535u, unsigned(sensor.value(kPedestal)) * 16));
    s.exposureUs = sensor.value(c.integration) * lineTime(sensor);
    return s;
}

bool Ar0130Sensor::operating(const SensorRegisterFile& sensor) const {
    return (sensor.value(kResetStream) & (kStreamBit | kTriggerBit)) != 0;
}

std::optional<std::vector<uint8_t>> Ar0130Sensor::read(const SensorRegisterFile& sensor, uint16_t reg,
                                                       size_t length) const {
    // Length is in bytes but registers are words, so an odd length rounds up: 3 bytes touch two
    // registers.
    if (size_t{reg} + (length + 1) / 2 > SensorRegisterFile::kSize) return std::nullopt;
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i) {
        const uint16_t at = uint16_t(reg + i / 2);
        uint16_t word = sensor.value(at);
        if (at == kFrameStatus) word = (sensor.value(kResetStream) & kStreamBit) ? 0 : 0x0002;
        out[i] = uint8_t(i % 2 ? word >> 8 : word);
    }
    return out;
}

// The host holds the trigger for a long exposure on its own clock: the width is the
// exposure plus the host's scheduling, a request's latency at the rise and an
// oversleep at the fall, which on a busy host run to tens of milliseconds. Counted in
// whole lines alone, two exposures of the same length would come out lines apart and
// their frames would differ. A long exposure lasts a second or more, so the width is
// taken to the nearest 100 ms first, far wider than that jitter, and then to whole
// lines of the line time the sensor integrates in: the same exposure gives the same
// frame, and a longer one a brighter frame.
double Ar0130Sensor::triggeredExposureUs(const SensorRegisterFile& sensor,
                                         ExposureControl::Clock::duration held) const {
    const double heldUs = std::chrono::duration<double, std::micro>(held).count();
    const double stepped = std::round(heldUs / kTriggerStepUs) * kTriggerStepUs;
    const double line = lineTime(sensor);
    return line > 0 ? std::round(stepped / line) * line : stepped;
}

std::optional<ExposureControl::Timing> Ar0130Sensor::ownTiming(const SensorRegisterFile& sensor) const {
    ExposureControl::Timing t;
    t.lowPowerDropsLink = false;
    const uint16_t control = sensor.value(kResetStream);
    // The stream bit wins when both bits are set; only the trigger bit alone hands timing to the
    // FPGA.
    if (!(control & kStreamBit) && (control & kTriggerBit)) {
        t.fpgaTimed = true;
        t.triggerWidth = true;
        return t;
    }
    const double periodUs = sensor.value(context(sensor).frameLength) * lineTime(sensor);
    t.framePeriod = std::chrono::duration_cast<ExposureControl::Clock::duration>(
        std::chrono::duration<double, std::micro>(periodUs));
    return t;
}

}  // namespace vrs::sim
