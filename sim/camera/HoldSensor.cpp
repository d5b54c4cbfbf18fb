/*
 * Decodes a sensor's readout by the register addresses in its Layout, so that a subclass supplies
 * bin, margins and signal values through the virtual calls. decode() fills in the FPGA's part
 * first, then the window, the exposure and the signal. It keeps nothing between calls: the result
 * follows from the two register files alone.
 */
#include "HoldSensor.h"

#include <algorithm>
#include <cmath>

namespace vrs::sim {

namespace {

constexpr uint16_t kFpgaExpMode = 3, kFpgaCrop = 8, kFpgaSenDrv = 20;
constexpr double kLineClockUs = 0.05;

uint32_t fpgaLe(const FpgaRegisterFile& fpga, uint16_t reg, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint32_t{fpga.value(uint16_t(reg + i))} << (8 * i);
    return v;
}

}  // namespace

// Each value is cut to its low byte, so higher bits cannot spill into the next byte's place.
uint32_t HoldSensor::le(const SensorRegisterFile& sensor, uint16_t reg, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint32_t(sensor.value(uint16_t(reg + i)) & 0xFF) << (8 * i);
    return v;
}

std::optional<double> HoldSensor::shutterExposureUs(const SensorRegisterFile& sensor,
                                                    const FpgaRegisterFile& fpga, uint16_t shutter,
                                                    unsigned bytes, unsigned lead) {
    // With no value returned, decode() leaves exposureUs as it stood.
    if ((fpga.value(kFpgaExpMode) & 1) != 0) return std::nullopt;
    const double line = fpgaLe(fpga, kFpgaSenDrv, 2) * kLineClockUs;
    const int64_t frame = fpgaLe(fpga, kFpgaSenDrv + 2, 3);
    // Signed 64-bit, so a start past the frame's end compares as such instead of wrapping. With
    // 200 clock units (10 µs) a line, 1000 lines, shutter 100 and lead 1, the exposure is 899
    // lines, 8990 µs.
    const int64_t start = int64_t(le(sensor, shutter, bytes)) + lead;
    return frame > start ? double(frame - start) * line : 0.0;
}

ReadoutSettings HoldSensor::decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    decodeFpga(fpga, s);
    // Returns before bin, window and signal are decoded, so those fields keep what they had.
    if (le(sensor, layout_.width, 2) == 0 || le(sensor, layout_.height, 2) == 0) {
        s.pattern = true;
        return s;
    }
    s.hwBin = sensorBin(sensor);
    const int hb = int(s.hwBin);
    const Margins m = margins(sensor, s.hwBin);
    const int x = int(le(sensor, layout_.startX, 2)), y = int(le(sensor, layout_.startY, 2));
    const int scale = windowInBinnedPixels() ? 1 : hb;
    const int cropX = int(fpgaLe(fpga, kFpgaCrop, 2)), cropY = int(fpgaLe(fpga, kFpgaCrop + 2, 2));
    // With start 200, bin 1 and a margin of 17, a crop of 17 gives 200 and a crop of 20 gives 203.
    s.hwX = x / scale + cropX - m.h;
    s.hwY = y / scale + cropY - m.v;
    // Each line is the margin then the window; the FPGA's crop skips into it.
    const int columns = m.h + int(le(sensor, layout_.width, 2)) / scale - cropX;
    const int rows = m.v + int(le(sensor, layout_.height, 2)) / scale - cropY;
    // A crop past the end makes the count negative, which unclamped would turn into a huge
    // unsigned one.
    s.sensorColumns = uint32_t(std::max(columns, 0));
    s.sensorRows = uint32_t(std::max(rows, 0));

    if (const auto e =
            shutterExposureUs(sensor, fpga, layout_.shutter, layout_.shutterBytes, layout_.shutterLead))
        s.exposureUs = *e;
    decodeSignal(sensor, s);
    return s;
}

bool HoldSensor::operating(const SensorRegisterFile& sensor) const {
    return sensor.value(layout_.standby) == 0;
}

}  // namespace vrs::sim
