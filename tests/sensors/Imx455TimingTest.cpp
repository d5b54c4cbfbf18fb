// IMX455 frame timing: line time, frame length, shutter and pacing from the
// working state, in the single-precision arithmetic the FPGA timing was tuned with.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx455.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

constexpr double kSkip = -1;

// One table row: the state to put into the camera, then what ComputeTiming must return for it. The
// rows are positional initialisers, so adding or moving a field here shifts the values after it in
// the whole table.
struct TimingCase {
    const char* name;
    uint32_t width, height;
    uint8_t bin, softBin, hardBin;
    bool is16Bit;
    int mode;
    bool usb3;
    uint8_t usbBwLimit;
    // 0 leaves the frame rate unlimited. With 2, the frame must fill 500000 µs, which at 18 µs a
    // line is 27777 lines.
    uint32_t fps;
    uint64_t exposure;
    bool longExposure;
    // Expected; kSkip where the case does not pin the value.
    double lineTime, linePeriods, actualLineTime, baseLines, frameLines, shutterLines, shutterValue;
    // Readout is frame lines times the actual line time: 8845 × 18.0 = 159210 µs. The period can
    // be longer: the 2 s exposure reads out in 6440 × 18.0 = 115920 µs, yet its period is 159213.5
    // µs.
    double readout, gpifPace, pace, period;
};

// Each case: the state (size, bin, soft bin, hard bin, 16-bit, sensor mode, USB 3,
// USB limit %, fps limit, exposure µs, long exposure), then T, H, L, V0, V, S,
// shutter value, readout µs, GPIF pacing, transfer pace, frame period.
// clang-format off
const TimingCase kCases[] = {
    {"full frame, 8-bit, 10 ms",
     9576, 6388, 1, 1, 1, false, 0, true, 100, 0, 10000, false,
     18.0, 360, 18.0, 6440, 8845, 8289, 4144, 159210, 24, 365000, 159213.5},
    {"full frame, 0.9 s: frame stretched past the exposure",
     9576, 6388, 1, 1, 1, false, 0, true, 100, 0, 900000, false,
     18.0, 360, 18.0, 6440, 50001, 1, 2, 900018, 24, kSkip, 900018},
    {"full frame, long exposure 2 s",
     9576, 6388, 1, 1, 1, false, 0, true, 100, 0, 2000000, true,
     18.0, 360, 18.0, 6440, 6440, 1, 2, 115920, 24, 365000, 159213.5},
    {"full frame, 16-bit: mode 0 16-bit floor",
     9576, 6388, 1, 1, 1, true, 0, true, 100, 0, 10000, false,
     45.8, 916, 45.8, 6440, kSkip, kSkip, kSkip, kSkip, 24, 365000, kSkip},
    {"exposure shorter than a line: one exposure line",
     9576, 6388, 1, 1, 1, false, 0, true, 100, 0, 10, false,
     18.0, 360, 18.0, 6440, 8845, 8844, 4420, 159210, kSkip, kSkip, kSkip},
    {"sensor bin 2: shutter value at least 3",
     4788, 3194, 2, 1, 2, false, 0, true, 100, 0, 900000, false,
     9.0, 180, 9.0, 3228, 100001, 1, 3, 900009, kSkip, kSkip, kSkip},
    {"just below the long-exposure threshold",
     9576, 6388, 1, 1, 1, false, 0, true, 100, 0, 999999, false,
     18.0, 360, 18.0, 6440, 55557, 1, 2, 1000026, kSkip, kSkip, kSkip},
    {"USB 2 at 80 %: the slow frame raises the line time",
     9576, 6388, 1, 1, 1, false, 0, false, 80, 0, 10000, false,
     54.3358, 1087, 54.35, 6440, kSkip, kSkip, kSkip, kSkip, 2881, 32640, kSkip},
    {"frame-rate limit 2 fps",
     9576, 6388, 1, 1, 1, false, 0, true, 100, 2, 10000, false,
     18.0, 360, 18.0, 6440, 27777, 27221, 13610, 499986, kSkip, kSkip, 500000},
    {"1 fps: line time raised to keep the shutter in range",
     9576, 6388, 1, 1, 1, false, 0, true, 100, 1, 10000, false,
     30.5185, 611, 30.55, 6440, 32733, 32406, 16203, kSkip, kSkip, kSkip, 1000000},
    {"low-noise mode, 8-bit: shutter value not halved",
     9576, 6388, 1, 1, 1, false, 1, true, 100, 0, 10000, false,
     18.0, 360, 18.0, 6440, 8845, 8289, 8289, kSkip, kSkip, kSkip, kSkip},
    {"low-noise mode, 16-bit floor",
     9576, 6388, 1, 1, 1, true, 1, true, 100, 0, 10000, false,
     78.0, 1560, 78.0, 6440, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip},
    {"software bin 2: the sensor pixel rate bounds the line",
     4788, 3194, 2, 2, 1, false, 0, true, 100, 0, 10000, false,
     17.1, 342, 17.1, 6440, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip},
};
// clang-format on

class Imx455Timing : public testing::TestWithParam<TimingCase> {
  protected:
    // Writes the row straight into the camera's fields instead of going through its setters, so
    // ComputeTiming sees exactly this state. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx455>(0, 0x4555);
        ASSERT_EQ(cam->maxWidth, 9576u);
        const TimingCase& c = GetParam();
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->bin = c.bin;
        cam->softBin = c.softBin;
        cam->hardBin = c.hardBin;
        cam->is16Bit = c.is16Bit;
        cam->sensorModeId = c.mode;
        cam->isUSB3 = c.usb3;
        cam->usbBwLimit = c.usbBwLimit;
        cam->frameRateLimit = c.fps;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
    }

    // Declared before the camera so that it is constructed first and destroyed last.
    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSImx455> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    // The exact comparison is sound because -1 is copied unchanged from the table. A tolerance of
    // 0 below demands equality.
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx455Timing, ComputesTheFrame) {
    const TimingCase& c = GetParam();
    const VRSImx455::Timing t = cam->ComputeTiming();
    // The tolerance covers expected values written to four decimals, such as 54.3358.
    expectNear("line time", c.lineTime, t.lineTime, 1e-3);
    // There are 20 periods to a microsecond, rounded up, and the actual line time is that count
    // converted back: 30.5185 × 20 = 610.4 becomes 611 periods, or 30.55 µs.
    expectNear("line periods", c.linePeriods, t.linePeriods, 0);
    expectNear("actual line time", c.actualLineTime, t.actualLineTime, 1e-4);
    expectNear("base frame lines", c.baseLines, t.baseFrameLines, 0);
    expectNear("frame lines", c.frameLines, t.frameLines, 0);
    // The shutter line is the frame length minus the exposure in lines: 10000 / 18 rounds to 556,
    // and 8845 - 556 = 8289. At 0.9 s the exposure takes 50000 lines, so the frame grows to 50001
    // and leaves 1.
    expectNear("shutter lines", c.shutterLines, t.shutterLines, 0);
    // In mode 0 the value is half the shutter lines, 8289 giving 4144, with a lower bound of 2, or
    // 3 at sensor bin 2. Mode 1 keeps 8289 whole.
    expectNear("shutter value", c.shutterValue, t.shutterValue, 0);
    expectNear("frame readout time", c.readout, t.frameReadoutTime, 0);
    expectNear("GPIF pacing", c.gpifPace, t.gpifPace, 0);
    expectNear("transfer pace", c.pace, t.frameTransferPace, 0);
    expectNear("frame period", c.period, t.framePeriod, 1.0);
    // Holds for all rows, including those that skip the period: a frame can't repeat faster than
    // it is read out.
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
}

// gtest accepts only letters, digits and underscores in a parameter name, and the names must be
// unique, so two rows may not differ in punctuation alone. The cast keeps the argument within the
// range isalnum accepts.
INSTANTIATE_TEST_SUITE_P(Cases, Imx455Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
