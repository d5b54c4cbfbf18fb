// IMX428 frame timing: line time, frame length, shutter line and pacing
// from the working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx428.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

constexpr double kSkip = -1;

struct TimingCase {
    const char* name;
    uint16_t pid;
    bool usb3;
    uint32_t width, height;
    uint8_t softBin, hardBin;
    bool is16Bit;
    uint64_t exposure;
    bool longExposure;
    // Expected; kSkip where the case does not pin the value.
    double lineTime, linePeriods, baseLines, frameLines, shutter, readout, period, gpifPace, pace;
};

// Each case: model, USB 3, size, soft bin, sensor bin, 16-bit, exposure µs, long; then
// T, H, V0, V, S, readout µs, frame period, GPIF pacing, transfer pace.
// clang-format off
const TimingCase kCases[] = {
    {"full frame 8-bit 1 ms: the width term above the fixed floor",
     0x4281, true, 3216, 2208, 1, 1, false, 1000, false,
     8.621, 173, 2256, 2256, 2141, 19514, 19514, 24, kSkip},
    {"sensor bin 2: its own mode lines and floor",
     0x4281, true, 1608, 1104, 1, 2, false, 1000, false,
     6.861, 138, 1156, 1156, 1012, 7976, 7976, 24, kSkip},
    {"long exposure: the shutter at the mode's first line count",
     0x4285, true, 3216, 2208, 1, 1, false, 2000000, true,
     8.621, 173, 2256, 2256, 12, 19514, 19514, 24, kSkip},
};
// clang-format on

class Imx428Timing : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx428>(0, c.pid);
        ASSERT_EQ(cam->maxWidth, 3216u);
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->softBin = c.softBin;
        cam->hardBin = c.hardBin;
        cam->bin = uint8_t(c.softBin * c.hardBin);
        cam->modeLines1 = c.hardBin == 2 ? 14 : 12;
        cam->modeLines2 = c.hardBin == 2 ? 10 : 8;
        cam->is16Bit = c.is16Bit;
        cam->isUSB3 = c.usb3;
        cam->usbBwLimit = 100;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
    }

    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSImx428> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx428Timing, ComputesTheFrame) {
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
    EXPECT_GE(t.shutter, 12u);
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
}

INSTANTIATE_TEST_SUITE_P(Cases, Imx428Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
