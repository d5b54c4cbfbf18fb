#include "LargeSensor.h"

#include <algorithm>
#include <cmath>

namespace vrs::sim {

uint16_t LargeSensor::le16(const SensorRegisterFile& sensor, uint16_t reg) {
    return uint16_t((sensor.value(reg) & 0xFF) | (sensor.value(uint16_t(reg + 1)) & 0xFF) << 8);
}

bool LargeSensor::operating(const SensorRegisterFile& sensor) const {
    return sensor.value(kStandby) == kOperating && sensor.value(power_) == kPowerOn;
}

bool LargeSensor::asleep(const SensorRegisterFile& sensor) const {
    return sensor.value(power_) == kLowPower;
}

unsigned LargeSensor::decodeGain(bool hcgOn, uint16_t range, uint16_t analogCode, unsigned hcg) {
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
    double g;
    if (range == 0x22)
        g = analog - 30;
    else if (range == 0x11)
        g = analog + 5;
    else
        g = analog + (hcgOn ? hcg : 30);
    return unsigned(std::max(0.0, g));
}

void LargeSensor::place(const Window& w, unsigned hwBin, const FpgaRegisterFile& fpga, ReadoutSettings& s) {
    const int hb = int(hwBin);
    const int cropX = int(fpga.value(8) | fpga.value(9) << 8);
    const int cropY = int(fpga.value(10) | fpga.value(11) << 8);
    s.hwBin = hwBin;
    s.hwX = w.firstColumn / hb + cropX - w.marginX;
    // Floor division: a window starting above the sensor has a negative first row.
    s.hwY = int(std::floor(double(w.firstRow) / hb)) + cropY - w.marginY;
    // The FPGA's crop skips into what the sensor sends; what it asks for past that
    // arrives dark.
    if (w.lineLength >= 0) s.sensorColumns = uint32_t(std::max(w.lineLength - cropX, 0));
    s.sensorRows = uint32_t(std::max(w.marginY + w.windowLines - cropY, 0));
}

}  // namespace vrs::sim
