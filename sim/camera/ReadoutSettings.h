// One readout as the camera's registers describe it: what the sensor delivers,
// what the FPGA makes of it, and the signal chain that sets the pixel values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrs::sim {

struct ReadoutSettings {
    bool pattern = false;  // a sensor not modelled: the payload is FrameStream's pattern
    // Sensor.
    unsigned hwBin = 1;    // 1, 2 or 3
    int hwX = 0, hwY = 0;  // first delivered pixel, in hardware-binned pixels (may lie off the sensor)
    // How many columns and rows, from the first delivered pixel on, the sensor's own
    // window emits; the FPGA asks for `width` x `height`, and what the sensor does not
    // send reads as 0, as the real camera would deliver it.
    uint32_t sensorColumns = UINT32_MAX, sensorRows = UINT32_MAX;
    // The ADC's bits, placed at the top of the 16-bit word: 12 leaves the low 4 at 0.
    unsigned adcBits = 16;
    bool lowNoise = false;
    // FPGA.
    uint32_t width = 0, height = 0;  // hardware-binned pixels entering the FPGA
    unsigned fpgaBin = 1;
    bool colourBin = false;  // bin per colour plane, keeping the mosaic
    bool sum = false;        // else average
    bool is16Bit = false;
    uint64_t payloadBytes = 0;  // what register 12's word count asks for
    // Two readouts per frame, line by line (the long exposure's line, then the short
    // one's), merged into one output line: `height` counts both.
    bool hdrMerge = false;
    uint16_t hdrGain = 0, hdrLimit = 0, hdrOffset = 0;
    // Signal.
    unsigned gain = 0;  // 0.1 dB
    bool highConversionGain = false;
    uint16_t blackLevel = 0;  // ADU, 16-bit scale
    double exposureUs = 0;

    uint16_t adcMask() const { return uint16_t(0xFFFFu << (16 - adcBits)); }

    uint32_t outWidth() const { return width / fpgaBin; }
    uint32_t outHeight() const { return height / (hdrMerge ? 2 : 1) / fpgaBin; }

    friend bool operator==(const ReadoutSettings&, const ReadoutSettings&) = default;
};

}  // namespace vrs::sim
