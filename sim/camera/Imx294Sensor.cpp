/*
 * Decodes the readout of two related sensors whose line units, offsets and lead lines depend on
 * the mode, which decode() settles before it touches the window. The FPGA's registers supply the
 * crop and, unless it times the exposure itself, the line period and frame length. Gain codes go
 * through decodeGain() before the conversion gain step is added.
 */
#include "Imx294Sensor.h"

#include <algorithm>
#include <cmath>

namespace vrs::sim {

namespace {

constexpr double kLineClockUs = 0.05;
constexpr unsigned kHcgStep = 120;  // 0.1 dB

uint32_t le(const SensorRegisterFile& sensor, uint16_t reg, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint32_t(sensor.value(uint16_t(reg + i)) & 0xFF) << (8 * i);
    return v;
}

uint32_t fpgaLe(const FpgaRegisterFile& fpga, uint16_t reg, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint32_t{fpga.value(uint16_t(reg + i))} << (8 * i);
    return v;
}

}  // namespace

// Inverts the encoding by logarithm, then checks the result by encoding it again. Code 23 is
// estimated as 0.98, rounds to 1 and encodes back to 23. Codes above 2047 are treated as 2047 for
// the estimate, as the logarithm needs a positive argument.
unsigned Imx294Sensor::decodeGain(uint16_t code) {
    auto encode = [](double g) { return std::trunc(2048.0 * (1.0 - std::pow(10.0, -g / 200.0))); };
    double g = std::max(0.0, std::round(-200.0 * std::log10(1.0 - std::min<double>(code, 2047) / 2048.0)));
    // The code is truncated: take the neighbour that encodes to exactly this code.
    for (const double step : {0.0, 1.0, -1.0, 2.0, -2.0})
        if (g + step >= 0 && encode(g + step) == code) return unsigned(g + step);
    return unsigned(g);
}

ReadoutSettings Imx294Sensor::decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    decodeFpga(fpga, s);
    if (le(sensor, kWindowLines, 2) == 0 || le(sensor, kEndX, 2) == 0) {
        s.pattern = true;
        return s;
    }
    // True for an IMX294 whatever the mode list holds. It then uses the bin-2 geometry below while
    // hwBin stays 1; hwBin is 2 just for an IMX492 in that mode.
    const bool pairs = !imx492_ || (sensor.value(kModeList) & 0xFF) == 1;
    s.hwBin = imx492_ && pairs ? 2 : 1;
    const int column = pairs ? 48 : 96, unit = pairs ? 4 : 8, lead = pairs ? 18 : 34;
    const int cropX = int(fpgaLe(fpga, 8, 2)), cropY = int(fpgaLe(fpga, 10, 2));
    const int startX = int(le(sensor, kStartX, 2));
    // A start of 148 in the bin-2 mode, or 196 unbinned, both mean column 100 when the crop is 0.
    s.hwX = startX - column + cropX;
    s.hwY = int(le(sensor, kStartLine, 2)) * unit + cropY - lead;
    // The lines run from the first column to the last; the readout is the lead lines
    // then the window's. The FPGA's crop skips into both; past them it gets nothing.
    s.sensorColumns = uint32_t(std::max(int(le(sensor, kEndX, 2)) - startX - cropX, 0));
    // Lead 18 and 1000 window lines with a crop of 18 leave 1000; a crop past the end gives 0
    // instead of wrapping.
    s.sensorRows = uint32_t(std::max(lead + int(le(sensor, kWindowLines, 2)) - cropY, 0));

    if ((fpga.value(3) & 1) == 0) {
        const double line = fpgaLe(fpga, 20, 2) * kLineClockUs;
        const int64_t frame = fpgaLe(fpga, 22, 3);
        const int64_t start = int64_t(le(sensor, kShutter, 2)) + (pairs ? 0 : 3);
        s.exposureUs = frame > start ? double(frame - start) * line : 0.0;
    }
    s.adcBits = 14;
    const bool hcg = (sensor.value(kHcg) & 1) != 0;
    s.highConversionGain = hcg;
    s.gain = decodeGain(uint16_t(le(sensor, kGain, 2))) + (hcg ? kHcgStep : 0);
    // Level 60 unbinned and 50 in the bin-2 mode both come to 800. Unbinned levels under 10 go
    // negative and are clamped before the unsigned cast.
    const int level = int(sensor.value(kBlackLevel) & 0xFF) - (pairs ? 0 : 10);
    s.blackLevel = uint16_t(std::max(level, 0) * 16);
    return s;
}

bool Imx294Sensor::operating(const SensorRegisterFile& sensor) const {
    return sensor.value(kStandby) == 0;
}

}  // namespace vrs::sim
