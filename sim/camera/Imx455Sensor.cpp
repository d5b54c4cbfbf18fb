#include "Imx455Sensor.h"

#include <algorithm>
#include <cmath>

namespace vrs::sim {

namespace {

// A multi-byte sensor value arrives low byte first, one byte per address.
uint16_t le16(const SensorRegisterFile& sensor, uint16_t reg) {
    return uint16_t((sensor.value(reg) & 0xFF) | (sensor.value(uint16_t(reg + 1)) & 0xFF) << 8);
}

struct Margins {
    int h, v;
};

Margins marginsOf(unsigned hwBin) {
    if (hwBin == 2) return {12, 14};
    if (hwBin == 3) return {8, 10};
    return {24, 34};
}

}  // namespace

unsigned Imx455Sensor::decodeGain(uint16_t gainMode, uint16_t range, uint16_t analogCode) {
    const double code = std::min<double>(analogCode, 4094);
    // The code is truncated, so the nearest inverse can be one step off where the
    // curve is flat: take the neighbour that encodes to exactly this code.
    auto encode = [](double g) { return std::trunc(4095.0 * (1.0 - std::pow(10.0, -g / 200.0))); };
    double analog = std::max(0.0, std::round(-200.0 * std::log10(1.0 - code / 4095.0)));
    for (const double step : {0.0, 1.0, -1.0, 2.0, -2.0})
        if (analog + step >= 0 && encode(analog + step) == analogCode) {
            analog += step;
            break;
        }
    const bool hcg = (gainMode & 1) != 0;
    double g;
    if (range == 0x22)
        g = analog - 30;
    else if (range == 0x11)
        g = analog + 5;
    else
        g = analog + (hcg ? 125 : 30);
    return unsigned(std::max(0.0, g));
}

ReadoutSettings Imx455Sensor::decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    decodeFpga(fpga, s);
    const uint16_t mode = sensor.value(kReadoutMode) & 0xFF;
    s.hwBin = mode == 0x86 ? 2 : mode == 0x89 ? 3 : 1;
    s.adc12Bit = (mode & 0x80) != 0;
    s.lowNoise = (mode & 0x01) != 0;

    const int hb = int(s.hwBin);
    const Margins m = marginsOf(s.hwBin);
    const int firstColumn = hb == 3 ? 0 : int(le16(sensor, kHStart)) * 16;
    const int firstRow = int(le16(sensor, kVStart)) - (hb == 3 ? 27 : 25);
    const int cropX = int(fpga.value(8) | fpga.value(9) << 8);
    const int cropY = int(fpga.value(10) | fpga.value(11) << 8);
    s.hwX = firstColumn / hb + cropX - m.h;
    // Floor division: a window starting above the sensor has a negative first row.
    s.hwY = int(std::floor(double(firstRow) / hb)) + cropY - m.v;

    const uint16_t gainMode = sensor.value(kGainMode) & 0xFF;
    s.highConversionGain = (gainMode & 1) != 0;
    s.gain = decodeGain(gainMode, sensor.value(kGainRange) & 0xFF, le16(sensor, kAnalogGain));
    s.blackLevel = le16(sensor, kBlackLevel);
    return s;
}

bool Imx455Sensor::operating(const SensorRegisterFile& sensor) const {
    return sensor.value(kStandby) == kOperating && sensor.value(kPower) == kPowerOn;
}

}  // namespace vrs::sim
