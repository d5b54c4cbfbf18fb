// IMX568 frame timing: line time, frame length, shutter line and pacing
// from the working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx568.h"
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
    {"full frame 8-bit 1 ms: the width term",
     0x5681, true, 2472, 2064, 1, 1, false, 1000, false,
     4.762, 96, 2216, 2766, 2558, 13276, 13279.7, 24, kSkip},
    {"just short of a second: the shutter never below the mode's second count + 4",
     0x5681, true, 2472, 2064, 1, 1, false, 999999, false,
     4.762, 96, 2216, 208379, 46, kSkip, kSkip, 24, kSkip},
    {"long exposure",
     0x5681, true, 2472, 2064, 1, 1, false, 2000000, true,
     4.762, 96, 2216, 2216, 46, kSkip, kSkip, 24, kSkip},
    {"16-bit: its own mode lines",
     0x5681, true, 2472, 2064, 1, 1, true, 1000, false,
     9.293, 186, 2198, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    {"sensor bin 2: half the window's lines",
     0x5681, true, 1236, 1032, 1, 2, false, 1000, false,
     2.681, 54, 1208, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
};
// clang-format on

class Imx568Timing : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx568>(0, c.pid);
        ASSERT_EQ(cam->maxWidth, 2472u);
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->softBin = c.softBin;
        cam->hardBin = c.hardBin;
        cam->bin = uint8_t(c.softBin * c.hardBin);
        // What CamResolutionSet sets for this readout.
        cam->windowHeight = cam->bin * c.height;
        const uint32_t lines[2][2][3] = {{{6, 42, 18}, {4, 30, 14}}, {{12, 76, 32}, {8, 56, 24}}};
        const uint32_t* l = lines[c.hardBin == 2][c.is16Bit];
        cam->modeLines1 = l[0] + l[1] + l[2];
        cam->modeLines2 = l[1];
        cam->is16Bit = c.is16Bit;
        cam->isUSB3 = c.usb3;
        cam->usbBwLimit = 100;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
    }

    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSImx568> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx568Timing, ComputesTheFrame) {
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
    EXPECT_GE(t.shutter, cam->modeLines2 + 4);
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
}

INSTANTIATE_TEST_SUITE_P(Cases, Imx568Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
