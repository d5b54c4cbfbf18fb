/*
 * Works out which part of the sky a readout shows from the sensor's mode and window and from the
 * lines and pixels the FPGA skips. The mode registers must match a table row exactly, since that
 * row gives the bin and margin for the rest of the sum. Each check that fails ends decode() early
 * with the pattern flag set.
 */
#include "Imx183Sensor.h"

#include <algorithm>
#include <cmath>

#include "HoldSensor.h"

namespace vrs::sim {

namespace {

constexpr uint16_t kFpgaCrop = 8;
constexpr int kMarginPixels = 96;

struct Mode {
    uint8_t values[3];
    unsigned hwBin;
    int marginLines;
};
constexpr Mode kModes[] = {
    {{0x00, 0x01, 0x20}, 1, 18},  // 10-bit ADC for 8-bit output
    {{0x00, 0x03, 0x30}, 1, 18},
    {{0x19, 0x11, 0x70}, 2, 4},
    {{0x2E, 0x18, 0x30}, 3, 6},
};

// Null when the three registers match no row; decode() then falls back to the pattern.
const Mode* modeOf(const SensorRegisterFile& sensor) {
    for (const Mode& m : kModes) {
        bool same = true;
        for (uint16_t i = 0; i < 3; ++i)
            same = same && (sensor.value(uint16_t(Imx183Sensor::kReadoutMode + i)) & 0xFF) == m.values[i];
        if (same) return &m;
    }
    return nullptr;
}

}  // namespace

unsigned Imx183Sensor::decodeGain(uint16_t code) {
    // The code is truncated, so the nearest inverse can be one step off where the
    // curve is flat: take the neighbour that encodes to exactly this code.
    auto encode = [](double g) { return std::trunc(2048.0 - 2048.0 * std::pow(10.0, -g / 200.0)); };
    // The cap keeps the logarithm's argument above zero. A larger code matches no neighbour below
    // and yields the estimate for 2047, which is 662.
    const double c = std::min<double>(code, 2047);
    double g = std::max(0.0, std::round(-200.0 * std::log10(1.0 - c / 2048.0)));
    // The first match wins, with the estimate itself tried first. Code 2047 is estimated as 662,
    // which encodes to 2046, so the step of +1 gives 663.
    for (const double step : {0.0, 1.0, -1.0, 2.0, -2.0})
        if (g + step >= 0 && encode(g + step) == code) {
            g += step;
            break;
        }
    return unsigned(g);
}

ReadoutSettings Imx183Sensor::decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    decodeFpga(fpga, s);
    auto fpga16 = [&fpga](uint16_t reg) { return int(fpga.value(reg) | fpga.value(uint16_t(reg + 1)) << 8); };
    // Set ahead of the window checks, so a pattern readout carries ADC depth, gain and black level
    // too.
    s.adcBits = 12;
    s.gain = decodeGain(uint16_t(HoldSensor::le(sensor, kGain, 2)));
    s.blackLevel = uint16_t((sensor.value(kBlackLevel) & 0xFF) * 16);
    const Mode* mode = modeOf(sensor);
    const int trim = 2 * int(HoldSensor::le(sensor, kVTrim, 2));
    const int vStart = int(HoldSensor::le(sensor, kVStart, 2));
    // A trim register of 100 takes off 200 lines and leaves 3494, so the start may be at most 200.
    const int windowLines = int(kFrameLines) - trim;
    if (!mode || windowLines <= 0 || vStart + windowLines > int(kFrameLines)) {
        s.pattern = true;
        return s;
    }
    const int hb = int(mode->hwBin);
    s.hwBin = mode->hwBin;
    // Pixels and lines the FPGA skips, counted from the first the sensor emits.
    const int skipX = fpga16(kFpgaCrop), skipY = fpga16(kFpgaCrop + 2);
    // Margin and columns divide evenly by each bin: 96, 48 or 32 and 5544, 2772 or 1848. Window
    // lines may leave a remainder, which is dropped.
    const int marginX = kMarginPixels / hb;
    const int columns = int(kColumns) / hb;
    const int rows = windowLines / hb;
    if (skipX < marginX || skipX - marginX + int(s.width) > columns || skipY < mode->marginLines ||
        skipY - mode->marginLines + int(s.height) > rows) {
        s.pattern = true;
        return s;
    }
    // At bin 2, a skip of 148 pixels less the margin of 48 starts the picture at column 100.
    s.hwX = skipX - marginX;
    s.hwY = vStart / hb + skipY - mode->marginLines;

    if (const auto e = HoldSensor::shutterExposureUs(sensor, fpga, kShutter, 2, hb == 3 ? 7 : 3))
        s.exposureUs = *e;
    return s;
}

bool Imx183Sensor::operating(const SensorRegisterFile& sensor) const {
    return sensor.value(kStandby) == 0 && sensor.value(kStart) == 1;
}

}  // namespace vrs::sim
