// The FPGA's bin and format on a known 4 × 4 window, and payloads of the length
// register 12 asks for.
#include <gtest/gtest.h>

#include <vector>

#include "FpgaOutput.h"

namespace vrs::sim::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Settings for the 4 × 4 window, with the payload length that exactly fits the output: bin 2 in 16
// bit gives 2 × 2 × 2 = 8 bytes. The bin must divide 4, or the integer division loses pixels.
ReadoutSettings settings(unsigned bin, bool sum, bool colourBin, bool is16Bit) {
    ReadoutSettings s;
    s.width = s.height = 4;
    s.fpgaBin = bin;
    s.sum = sum;
    s.colourBin = colourBin;
    s.is16Bit = is16Bit;
    s.payloadBytes = (4 / bin) * (4 / bin) * (is16Bit ? 2 : 1);
    return s;
}

// Turns a payload back into pixel values, low byte first in 16 bit. A 16-bit payload must have an
// even length, as the loop reads in pairs.
std::vector<unsigned> values(const Bytes& payload, bool is16Bit) {
    std::vector<unsigned> v;
    for (size_t i = 0; i < payload.size(); i += is16Bit ? 2 : 1)
        v.push_back(is16Bit ? payload[i] | payload[i + 1] << 8 : payload[i]);
    return v;
}

TEST(FpgaOutput, BinsAndFormats) {
    std::vector<uint16_t> ramp(16), flat(16, 30000);
    for (unsigned i = 0; i < 16; ++i) ramp[i] = uint16_t(1000 * i + 300);  // row-major
    // Worked for the first output pixel: averaging takes 300, 1300, 4300 and 5300, which gives
    // 2800. The colour bin takes every second pixel instead, 300, 2300, 8300 and 10300, which
    // gives 5300. In 8 bit the order shows in the third pixel: 32 + 36 + 48 + 51 = 167 gives 41,
    // while cutting the average 10800 would give 42.
    struct Case {
        const char* name;
        const std::vector<uint16_t>& window;
        ReadoutSettings s;
        std::vector<unsigned> want;
    } const cases[] = {
        {"as read, 16 bit",
         ramp,
         settings(1, false, false, true),
         {300, 1300, 2300, 3300, 4300, 5300, 6300, 7300, 8300, 9300, 10300, 11300, 12300, 13300, 14300,
          15300}},
        {"8 bit: the top 8 bits",
         ramp,
         settings(1, false, false, false),
         {1, 5, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 51, 55, 59}},
        {"neighbours averaged", ramp, settings(2, false, false, true), {2800, 4800, 10800, 12800}},
        {"neighbours summed", ramp, settings(2, true, false, true), {11200, 19200, 43200, 51200}},
        {"per colour plane: the mosaic stays",
         ramp,
         settings(2, false, true, true),
         {5300, 6300, 9300, 10300}},
        {"16-bit sum saturates", flat, settings(2, true, false, true), {65535, 65535, 65535, 65535}},
        {"8 bit averaged after the cut", ramp, settings(2, false, false, false), {10, 18, 41, 49}},
        {"8-bit sum saturates", flat, settings(2, true, false, false), {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(values(FpgaOutput::payload(c.window, c.s), c.s.is16Bit), c.want) << c.name;
}

TEST(FpgaOutput, PayloadIsWhatRegister12AsksFor) {
    std::vector<uint16_t> window(16, 0x1234);
    ReadoutSettings s = settings(1, false, false, true);
    s.payloadBytes = 40;  // 8 bytes more than 4 × 4 × 2
    Bytes p = FpgaOutput::payload(window, s);
    ASSERT_EQ(p.size(), 40u);
    // 40 bytes are 20 values: the 16 pixels of the window, then 4 zeros.
    std::vector<unsigned> want(16, 0x1234);
    want.resize(20, 0);
    EXPECT_EQ(values(p, true), want) << "padded with zeros";
    s.payloadBytes = 10;
    EXPECT_EQ(values(FpgaOutput::payload(window, s), true), std::vector<unsigned>(5, 0x1234)) << "cut";
}

TEST(FpgaOutput, PixelSumIsTheTopBytesOverSixteen) {
    // Pixels are stored low byte first, so the top bytes sit at the odd positions. The low bytes
    // 0xFF, 0x00 and 0x80 would change the sum if they were counted.
    const Bytes sixteenBit = {0xFF, 0x10, 0x00, 0x20, 0x80, 0x30};  // top bytes 0x10, 0x20, 0x30
    EXPECT_EQ(FpgaOutput::pixelSum(sixteenBit.data(), sixteenBit.size(), true), 0x60u >> 4);
    const Bytes eightBit(100, 200);
    EXPECT_EQ(FpgaOutput::pixelSum(eightBit.data(), eightBit.size(), false), 20000u >> 4);
}

}  // namespace
}  // namespace vrs::sim::test
