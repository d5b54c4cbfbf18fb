/*
 * Decodes the FPGA's registers, then the sensor's readout mode, and lets the bin factor choose the
 * margins and whether the sensor's column window counts. place combines that window with the
 * FPGA's crop; gain and black level come last.
 */
#include "Imx533Sensor.h"

namespace vrs::sim {

ReadoutSettings Imx533Sensor::decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    decodeFpga(fpga, s);
    const uint16_t mode = sensor.value(kReadoutMode) & 0xFF;
    const unsigned hb = mode == 0x84 ? 2 : mode == 0x88 ? 3 : 1;
    s.adcBits = (mode & 0x80) != 0 ? 12 : 14;
    s.lowNoise = hb == 1 && (mode & 0x01) != 0;

    Window w{};
    // Otherwise the column registers are ignored: the line starts at column 0 and its length stays
    // -1, the whole row.
    const bool sensorColumns = hb == 1 && (sensor.value(kColumnMode) & 0xFF) == 1;
    w.firstColumn = sensorColumns ? int(le16(sensor, kHStart)) * 16 : 0;
    w.firstRow = int(le16(sensor, kVStart)) - 15;
    w.marginX = 0;
    w.marginY = hb == 2 ? 10 : hb == 3 ? 8 : 18;
    if (sensorColumns) w.lineLength = le16(sensor, kHSize);
    w.windowLines = le16(sensor, kVSize);
    place(w, hb, fpga, s);

    const uint16_t gainMode = sensor.value(kGainMode) & 0xFF;
    s.highConversionGain = (gainMode & 1) != 0;
    s.gain = decodeGain(s.highConversionGain, sensor.value(kGainRange) & 0xFF, le16(sensor, kAnalogGain));
    // Needs adcBits set above: a register of 100 becomes 400 at 14 bits and 1600 at 12.
    s.blackLevel = uint16_t(le16(sensor, kBlackLevel) * (1u << (16 - s.adcBits)));
    return s;
}

}  // namespace vrs::sim
