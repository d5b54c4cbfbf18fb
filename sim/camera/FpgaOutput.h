// What the FPGA makes of the sensor's window: its bin (neighbours into one value, or
// per colour plane so the mosaic stays), sum (saturating) or average, 16-bit or
// 8-bit output (the top 8 bits, binned after the cut), and a payload of exactly the
// length register 12 asks for: zero-padded or cut when the registers disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ReadoutSettings.h"

namespace vrs::sim {

class FpgaOutput {
  public:
    // `window` holds settings.width × settings.height values.
    static std::vector<uint8_t> payload(const std::vector<uint16_t>& window, const ReadoutSettings& settings);

    // One window from the two readouts of an HDR frame: the long readout's value below
    // the merge limit (settings.hdrLimit, 12-bit steps), else the short one's scaled by
    // hdrGain / 2048 less hdrOffset, never below the limit and at most 65535.
    static std::vector<uint16_t> hdrMerge(const std::vector<uint16_t>& longer,
                                          const std::vector<uint16_t>& shorter,
                                          const ReadoutSettings& settings);

    // Envelope bytes 4-7: the top 8 bits of every pixel added up, then >> 4, so that
    // the sum over (pixels >> 4) is the mean 8-bit level.
    static uint32_t pixelSum(const uint8_t* payload, size_t bytes, bool is16Bit);
};

}  // namespace vrs::sim
