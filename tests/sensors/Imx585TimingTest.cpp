// IMX585 frame timing: line time, frame length in steps, shutter line and pacing from
// the working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx585.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Fills a driver object with the working state of a table row, calls ComputeTiming() and compares
// the result with the row's numbers. SetUp writes the fields directly, so a row has to describe a
// consistent state by itself. Beside the per-row values, the test checks rules shared by the rows:
// the steps of frame and exposure lines, the shutter's base and the GPIF pacing.
constexpr double kSkip = -1;

// Rows are filled by position, so a new field needs its value at the same place in the rows. The
// columns fit together: in the first row 145 periods of 0.05 µs make a 7.25 µs line, 2220 lines
// read out in 16095 µs, and 3018 lines last 21880.5 µs.
struct TimingCase {
    const char* name;
    uint32_t width, height;
    uint8_t softBin, hardBin;
    bool is16Bit;
    int mode;
    // 0 sets no limit; at 10 the frame grows to 13794 lines of 7.25 µs, which is 100006.5 µs, just
    // over a tenth of a second.
    uint32_t fps;
    uint64_t exposure;
    bool longExposure;
    // Expected; kSkip where the case does not pin the value.
    double lineTime, linePeriods, baseLines, frameLines, shutter, readout, period, pace;
};

// Each case: size, soft bin, sensor bin, 16-bit, sensor mode, fps limit, exposure µs,
// long; then T, H, V0, V, S, readout µs, frame period, transfer pace. USB 3 at 100 %.
// clang-format off
const TimingCase kCases[] = {
    {"full frame 8-bit 10 ms: the frame memory's rate sets the line",
     3856, 2180, 1, 1, false, 0, 0, 10000, false,
     7.2481, 145, 2220, 3018, 1640, 16095, 21880.5, 384210},
    {"exposure lines round down to pairs",
     3856, 2180, 1, 1, false, 0, 0, 10, false,
     7.2481, 145, 2220, 3018, 3016, 16095, 21880.5, kSkip},
    {"0.9 s: the frame grows to the shutter's base beyond the exposure",
     3856, 2180, 1, 1, false, 0, 0, 900000, false,
     7.2481, 145, 2220, 124146, 8, 16095, 900058.5, kSkip},
    {"long exposure: the base frame, the shutter at its base, the transfer time",
     3856, 2180, 1, 1, false, 0, 0, 2000000, true,
     7.2481, 145, 2220, 2220, 8, 16095, 21879.3, kSkip},
    {"16-bit full frame",
     3856, 2180, 1, 1, true, 0, 0, 10000, false,
     14.4962, 290, 2220, kSkip, kSkip, 32190, kSkip, kSkip},
    {"HDR: two readouts per line, the 16-bit floor, steps of four",
     3856, 2180, 1, 1, true, 2, 0, 10000, false,
     7.4, 148, 4440, 5916, 4568, 32856, 43778.4, kSkip},
    {"mode 2 at 8-bit is no HDR",
     3856, 2180, 1, 1, false, 2, 0, 10000, false,
     7.2481, 145, 2220, 3018, 1640, kSkip, kSkip, kSkip},
    {"sensor bin 2, 16-bit: the 8-bit floor outside HDR",
     1928, 1090, 1, 2, true, 0, 0, 10000, false,
     4.6, 92, 2220, kSkip, kSkip, 10212, kSkip, kSkip},
    {"frame-rate limit 10 fps",
     3856, 2180, 1, 1, false, 0, 10, 10000, false,
     7.2481, 145, 2220, 13794, 12416, 16095, 100006.5, kSkip},
    {"small region: the fixed floor",
     256, 128, 1, 1, false, 0, 0, 1000, false,
     4.6, 92, 168, 224, 8, 772, 1030.4, 384210},
};
// clang-format on

class Imx585Timing : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx585>(0, 0x5851);
        ASSERT_EQ(cam->maxWidth, 3856u);
        const TimingCase& c = GetParam();
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->softBin = c.softBin;
        cam->hardBin = c.hardBin;
        cam->bin = uint8_t(c.softBin * c.hardBin);
        cam->is16Bit = c.is16Bit;
        cam->sensorModeId = c.mode;
        cam->isUSB3 = 1;
        cam->usbBwLimit = 100;
        cam->frameRateLimit = c.fps;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
    }

    // Declared before cam, so the bus exists before the driver is built and outlives it.
    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSImx585> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    // The exact compare works because kSkip arrives unchanged from the table, where no expected
    // value is negative.
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx585Timing, ComputesTheFrame) {
    const TimingCase& c = GetParam();
    const VRSSensorTiming::Result t = cam->ComputeTiming();
    expectNear("line time", c.lineTime, t.lineTime, 1e-3);
    expectNear("line periods", c.linePeriods, t.linePeriods, 0);
    expectNear("base frame lines", c.baseLines, t.baseFrameLines, 0);
    expectNear("frame lines", c.frameLines, t.frameLines, 0);
    expectNear("shutter", c.shutter, t.shutter, 0);
    expectNear("frame readout time", c.readout, t.frameReadoutTime, 0);
    expectNear("frame period", c.period, t.framePeriod, 1.0);
    expectNear("transfer pace", c.pace, t.frameTransferPace, 2.0);
    EXPECT_EQ(t.gpifPace, 24u);
    // HDR has two readouts per line, so lines move in fours: 5916 and 5916 - 4568 = 1348 both
    // divide by 4.
    const unsigned step = cam->IsHdr() ? 4 : 2;
    EXPECT_EQ(t.frameLines % step, 0u) << "frame lines in steps";
    EXPECT_GE(t.shutter, cam->IsHdr() ? 16u : 8u) << "the shutter's base";
    // In a long exposure these lines do not set the exposure time: 2220 - 8 = 2212 lines last
    // about 16 ms, not the 2 s asked for.
    if (!c.longExposure) {
        EXPECT_EQ((t.frameLines - t.shutter) % step, 0u) << "exposure lines in steps";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Imx585Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    // Test names allow letters, digits and underscores, so "16-bit full frame" becomes
    // 16_bit_full_frame; names that differ only in punctuation would clash. The cast keeps a
    // negative char out of isalnum().
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
