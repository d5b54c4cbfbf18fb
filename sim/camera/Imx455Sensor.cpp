/*
 * Builds one ReadoutSettings from the sensor's and the FPGA's registers. The FPGA's part is
 * decoded first, then the readout mode, whose bin factor picks the margins that place needs to
 * locate the window; gain and black level follow. The power checks only compare registers.
 */
#include "Imx455Sensor.h"

namespace vrs::sim {

ReadoutSettings Imx455Sensor::decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    decodeFpga(fpga, s);
    const uint16_t mode = sensor.value(kReadoutMode) & 0xFF;
    const unsigned hb = mode == 0x86 ? 2 : mode == 0x89 ? 3 : 1;
    s.adcBits = (mode & 0x80) != 0 ? 12 : 16;
    s.lowNoise = (mode & 0x01) != 0;

    Window w{};
    w.firstColumn = hb == 3 ? 0 : int(le16(sensor, kHStart)) * 16;
    // The lead comes off in sensor rows, before place divides by the bin. Unbinned, a register of
    // 25 gives row 0; a smaller one goes negative, which place floors.
    w.firstRow = int(le16(sensor, kVStart)) - (hb == 3 ? 27 : 25);
    w.marginX = hb == 2 ? 12 : hb == 3 ? 8 : 24;
    w.marginY = hb == 2 ? 14 : hb == 3 ? 10 : 34;
    // At bin 3 lineLength stays -1, so place sets no column limit.
    if (hb != 3) w.lineLength = le16(sensor, kHSize);
    w.windowLines = le16(sensor, kVSize);
    place(w, hb, fpga, s);

    const uint16_t gainMode = sensor.value(kGainMode) & 0xFF;
    s.highConversionGain = (gainMode & 1) != 0;
    s.gain = decodeGain(s.highConversionGain, sensor.value(kGainRange) & 0xFF, le16(sensor, kAnalogGain));
    s.blackLevel = le16(sensor, kBlackLevel);
    return s;
}

bool Imx455Sensor::operating(const SensorRegisterFile& sensor) const {
    return LargeSensor::operating(sensor) && !poweredDown(sensor);
}

bool Imx455Sensor::poweredDown(const SensorRegisterFile& sensor) const {
    return sensor.value(kSupply) == kSuppliesOff;
}

}  // namespace vrs::sim
