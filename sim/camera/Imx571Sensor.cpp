/*
 * Decodes the FPGA's registers and then the sensor's into one ReadoutSettings. The bin factor sets
 * the margins, and place joins them with the row window and the FPGA's crop.
 */
#include "Imx571Sensor.h"

namespace vrs::sim {

ReadoutSettings Imx571Sensor::decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const {
    ReadoutSettings s;
    decodeFpga(fpga, s);
    const uint16_t mode = sensor.value(kReadoutMode) & 0xFF;
    const unsigned hb = mode == 5 ? 2 : mode == 7 ? 3 : 1;
    s.adcBits = (sensor.value(kAdcMode) & 0xFF) != 0x80 ? 12 : 16;
    // Compares the whole mode, since bin modes 5 and 7 also have bit 0 set.
    s.lowNoise = hb == 1 && mode == 1;

    Window w{};
    w.firstColumn = 0;
    w.firstRow = int(le16(sensor, kVStart)) - 25;
    w.marginX = hb == 2 ? 12 : hb == 3 ? 8 : 24;
    w.marginY = hb == 2 ? 16 : hb == 3 ? 10 : 34;
    // lineLength is left at -1, so place puts no sensor limit on the columns.
    w.windowLines = le16(sensor, kVSize);
    place(w, hb, fpga, s);

    const uint16_t gainMode = sensor.value(kGainMode) & 0xFF;
    s.highConversionGain = (gainMode & 1) != 0;
    s.gain = decodeGain(s.highConversionGain, sensor.value(kGainRange) & 0xFF, le16(sensor, kAnalogGain));
    s.blackLevel = le16(sensor, kBlackLevel);
    return s;
}

}  // namespace vrs::sim
