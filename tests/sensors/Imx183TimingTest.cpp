// IMX183 frame timing: window lines, line time, frame length, shutter line and pacing
// from the working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx183.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Checks the IMX183 frame arithmetic against a table of worked cases. Each case's settings are
// written straight into a camera object's fields, its window lines are derived from them, and one
// timing computation is compared with the expected row. No frame is captured, so a failure points
// at the calculation and not at streaming. The value -1 marks an expectation to pass over, which
// works because no expected quantity in the table is negative.
constexpr double kSkip = -1;

struct TimingCase {
    const char* name;
    uint32_t fps;
    bool usb3;
    // Sizes are after binning: 2772 x 1842 at sensor bin 2 covers the same 5544 x 3684 area as the
    // full frame at bin 1.
    uint32_t width, height;  // output pixels
    uint8_t hardBin, softBin;
    bool is16Bit;
    uint64_t exposure;
    // Set separately from the exposure, because it changes the result: 0.9 s without it stretches
    // the frame from 1885 to 78272 lines, while 2 s with it keeps the base 3739.
    bool longExposure;
    // Expected; kSkip where the case does not pin the value.
    double windowLines, lineTime, linePeriods, baseLines, frameLines, shutter, readout, period, gpifPace,
        pace;
};

// Each case: fps limit, USB 3, size, sensor bin, soft bin, 16-bit, exposure µs, long; then the
// window's lines, T, H, V0, V, S, readout µs, frame period, GPIF pacing, transfer pace.
// clang-format off
const TimingCase kCases[] = {
    {"full frame 8-bit 10 ms: the 11.5 us floor above the frame memory's line, the frame stretched to the link",
     0, true, 5544, 3684, 1, 1, false, 10000, false,
     3686, 11.5, 230, 3723, 4622, 3749, 53153, 53158.6, 24, 365000},
    {"full frame 16-bit: the frame memory's line above the 12.5 us floor",
     0, true, 5544, 3684, 1, 1, true, 10000, false,
     3686, 20.8421, 417, 3723, 5099, 4616, 106314, 106317.2, 24, 365000},
    {"full frame at sensor bin 2: the whole sensor's lines, the 5 us floor",
     0, true, 2772, 1842, 2, 1, false, 1000, false,
     3694, 5.2105, 105, 3723, 3723, 3530, 19545, 19545, 24, 261234},
    {"full frame at sensor bin 3, long exposure: the base frame, the shutter at its minimum of 15",
     0, true, 1848, 1228, 3, 1, true, 2000000, true,
     3690, 6.9474, 139, 3739, 3739, 15, 25986, 25986, 24, 174658},
    {"small region 0.9 s: the smallest window; the frame grows to keep the shutter at 8",
     0, true, 256, 128, 1, 1, false, 900000, false,
     1848, 11.5, 230, 1885, 78272, 8, 900128, 900128, 24, kSkip},
    {"shorter than a line at sensor bin 1: one line, 3 lines before it",
     0, true, 256, 128, 1, 1, false, 1, false,
     1848, 11.5, 230, 1885, 1885, 1881, 21677, 21677, 24, kSkip},
    {"shorter than a line at sensor bin 2",
     0, true, 128, 64, 2, 1, false, 1, false,
     1848, 5.0, 100, 1877, 1877, 1873, 9385, 9385, 24, kSkip},
    {"shorter than a line at sensor bin 3: 7 lines before it",
     0, true, 128, 64, 3, 1, false, 1, false,
     1848, 5.0, 100, 1897, 1897, 1889, 9485, 9485, 24, kSkip},
    {"1 fps: the line keeps the frame within the shutter's 65535 lines",
     1, true, 256, 128, 1, 1, false, 1000, false,
     1848, 15.3964, 308, 1885, 64935, 64867, 999999, 1000000, 24, kSkip},
    {"USB 2 at 16 bits: the frame stretched to the slower link",
     0, false, 5544, 3684, 1, 1, true, 1000, false,
     3686, 20.8421, 417, 3723, 45617, 45566, 951114, 951122.1, 2253, 40800},
};
// clang-format on

class Imx183Timing : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx183>(0, 0x1831);
        // A fatal failure here makes GoogleTest skip the test body, so no case runs on a camera
        // that was not set up as this sensor.
        ASSERT_EQ(cam->maxWidth, 5544u);
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->hardBin = c.hardBin;
        cam->softBin = c.softBin;
        cam->bin = uint8_t(c.hardBin * c.softBin);
        cam->is16Bit = c.is16Bit;
        cam->isUSB3 = c.usb3;
        cam->usbBwLimit = 100;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
        cam->frameRateLimit = c.fps;
        // Must come last: the line count depends on the size and binning assigned above, and the
        // test body reads the stored result.
        cam->windowLines = cam->WindowLinesFor();
    }

    VirtualRig rig{false};  // an empty bus
    // Declared after the rig so that it is destroyed first, while the virtual bus still exists.
    std::unique_ptr<VRSImx183> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    // The exact comparison is sound because the marker is copied from the table, never computed.
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx183Timing, ComputesTheFrame) {
    const TimingCase& c = GetParam();
    expectNear("window lines", c.windowLines, cam->windowLines, 0);
    const VRSSensorTiming::Result t = cam->ComputeTiming();
    expectNear("line time", c.lineTime, t.lineTime, 1e-3);
    // Line time in twentieths of a microsecond, rounded up: 5.2105 x 20 = 104.21 gives 105.
    expectNear("line periods", c.linePeriods, t.linePeriods, 0);
    expectNear("base frame lines", c.baseLines, t.baseFrameLines, 0);
    expectNear("frame lines", c.frameLines, t.frameLines, 0);
    // Exposure runs from the shutter line to the frame's end: 1885 - 1881 = 4 lines, one exposed
    // plus the 3 before it.
    expectNear("shutter", c.shutter, t.shutter, 0);
    // Uses the rounded line periods and drops the fraction: 3723 x 105 / 20 = 19545.75 gives
    // 19545.
    expectNear("frame readout time", c.readout, t.frameReadoutTime, 0);
    expectNear("frame period", c.period, t.framePeriod, 1.0);
    expectNear("GPIF pacing", c.gpifPace, t.gpifPace, 0);
    expectNear("transfer pace", c.pace, t.frameTransferPace, 2.0);
    EXPECT_LE(t.shutter, VRSImx183::kShutterMax);
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
}

// Test names allow only letters, digits and underscores, so other characters become underscores;
// case names must still differ after that.
INSTANTIATE_TEST_SUITE_P(Cases, Imx183Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    // The cast keeps a negative char out of isalnum, where it would be undefined behaviour.
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
