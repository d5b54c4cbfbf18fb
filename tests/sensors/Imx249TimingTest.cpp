// IMX174 and IMX249 frame timing: line time, frame length, shutter line and pacing from the
// working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx249.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

constexpr double kSkip = -1;

struct TimingCase {
    const char* name;
    uint16_t pid;  // 0x1740 an IMX174 with frame memory, 0x2493 the IMX249
    uint32_t fps;
    bool usb3;
    uint32_t width, height;
    uint8_t softBin;
    bool is16Bit;
    uint64_t exposure;
    bool longExposure;
    // Expected; kSkip where the case does not pin the value.
    double lineTime, linePeriods, baseLines, frameLines, shutter, readout, period, gpifPace, pace;
};

// Each case: model, fps limit, USB 3, size, soft bin, 16-bit, exposure µs, long; then T, H, V0, V,
// S, readout µs, frame period, GPIF pacing, transfer pace.
// clang-format off
const TimingCase kCases[] = {
    {"IMX249 full frame 8-bit 1 ms: its slow floor, less the sensor's own 13.73 µs",
     0x2493, 0, true, 1936, 1216, 1, false, 1000, false,
     17.0, 340, 1254, 1254, 1196, 21318, 21318, 24, kSkip},
    {"IMX174 full frame 8-bit 1 ms: its fast floor",
     0x1740, 0, true, 1936, 1216, 1, false, 1000, false,
     4.85, 97, 1254, 1263, 1060, 6125, 6127.3, 24, kSkip},
    {"IMX174 at 10 fps: the line keeps the frame within the shutter's 4095 lines",
     0x1740, 10, true, 1936, 1216, 1, false, 1000, false,
     26.6178, 533, 1254, 3752, 3715, 99990, 100000, 24, kSkip},
    {"long exposure: the shutter at its minimum",
     0x2493, 0, true, 1936, 1216, 1, false, 2000000, true,
     kSkip, kSkip, 1254, 1254, 10, kSkip, kSkip, 24, kSkip},
};
// clang-format on

class Imx249Timing : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx249>(0, c.pid);
        ASSERT_EQ(cam->maxWidth, 1936u);
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->softBin = c.softBin;
        cam->bin = c.softBin;
        cam->is16Bit = c.is16Bit;
        cam->isUSB3 = c.usb3;
        cam->usbBwLimit = 100;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
        cam->frameRateLimit = c.fps;
    }

    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSImx249> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx249Timing, ComputesTheFrame) {
    const TimingCase& c = GetParam();
    const VRSSensorTiming::Result t = cam->ComputeTiming();
    expectNear("line time", c.lineTime, t.lineTime, 1e-3);
    expectNear("line periods", c.linePeriods, t.linePeriods, 0);
    expectNear("base frame lines", c.baseLines, t.baseFrameLines, 0);
    expectNear("frame lines", c.frameLines, t.frameLines, 0);
    expectNear("shutter", c.shutter, t.shutter, 0);
    expectNear("frame readout time", c.readout, t.frameReadoutTime, 0);
    expectNear("frame period", c.period, t.framePeriod, 1.0);
    expectNear("GPIF pacing", c.gpifPace, t.gpifPace, 0);
    expectNear("transfer pace", c.pace, t.frameTransferPace, 2.0);
    EXPECT_GE(t.shutter, 10u);
    EXPECT_LE(t.shutter, VRSImx249::kShutterMax);
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
}

INSTANTIATE_TEST_SUITE_P(Cases, Imx249Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
