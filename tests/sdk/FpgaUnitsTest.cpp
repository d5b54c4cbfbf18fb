// Value conversions at their boundaries; the wire test covers how they are sent.
#include <gtest/gtest.h>

#include "FpgaUnits.h"

namespace {

TEST(FpgaUnits, WhiteBalanceRoundTrip) {
    // Every setting survives a write and a read back within one step of 0.01 dB.
    for (int v = -1200; v <= 1200; ++v) {
        const int back = FpgaUnits::WbFromRaw(FpgaUnits::WbToRaw(int16_t(v)));
        EXPECT_LE(std::abs(back - v), 1) << v;
    }
    EXPECT_EQ(FpgaUnits::WbFromRaw(65535), 1200);
}

TEST(FpgaUnits, PowerIsMonotonic) {
    unsigned last = 0;
    for (unsigned p = 0; p <= 1000; ++p) {
        const unsigned duty = FpgaUnits::PowerToDuty(uint16_t(p));
        EXPECT_GE(duty, last) << p;
        last = duty;
    }
    for (unsigned d = 0; d <= 255; ++d) EXPECT_LE(FpgaUnits::PowerFromDuty(uint8_t(d)), 1000u);
}

TEST(FpgaUnits, ExposureTicksNeverOverflow) {
    EXPECT_EQ(FpgaUnits::ExposureTicks(1000000), 156250u);
    // Two hours: single precision loses the last digits, which the FPGA tolerates.
    EXPECT_EQ(FpgaUnits::ExposureTicks(7200000000ull), 1124999936u);
    // Far beyond any exposure (the core clamps long before): only the low 32 bits of
    // the tick count go out, and nothing is undefined. 2^64 / 6.4 = 0x2800000000000000.
    EXPECT_EQ(FpgaUnits::ExposureTicks(~0ull), 0u);
    EXPECT_EQ(FpgaUnits::ExposureTicks(5000000000000ull), 3860922368u);
}

TEST(FpgaUnits, FrameWords) {
    EXPECT_EQ(FpgaUnits::FrameWords(1000, 800, true, 1, false), 100000u);
    EXPECT_EQ(FpgaUnits::FrameWords(1000, 800, false, 0, false), 200000u);
    EXPECT_EQ(FpgaUnits::FrameWords(1000, 800, true, 0, true), 200000u);
    EXPECT_EQ(FpgaUnits::FrameWords(9, 9, false, 2, false), 2u);  // 81/4 = 20, /3 = 6, /3 = 2
}

}  // namespace
