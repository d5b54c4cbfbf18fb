// IMX432 frame timing: line time, frame length, shutter line and pacing
// from the working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx432.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

constexpr double kSkip = -1;

struct TimingCase {
    const char* name;
    uint16_t pid;
    bool usb3;
    uint32_t width, height;
    uint8_t softBin;
    bool highGain;
    bool is16Bit;
    uint64_t exposure;
    bool longExposure;
    // Expected; kSkip where the case does not pin the value.
    double lineTime, linePeriods, baseLines, frameLines, shutter, readout, period, gpifPace, pace;
};

// Each case: model, USB 3, size, soft bin, high gain, 16-bit, exposure µs, long; then
// T, H, V0, V, S, readout µs, frame period, GPIF pacing, transfer pace.
// clang-format off
const TimingCase kCases[] = {
    {"full frame 8-bit 1 ms: the fast readout",
     0x4321, true, 1608, 1104, 1, false, false, 1000, false,
     6.75, 135, 1176, 1176, 1029, 7938, 7938, 24, kSkip},
    {"above 32 dB: the slow readout",
     0x4321, true, 1608, 1104, 1, true, false, 1000, false,
     9.8, 196, 1176, 1176, 1074, 11524, 11524, 24, kSkip},
    {"below 85 frames per second: the slow readout, the shutter's minimum",
     0x4321, true, 1608, 1104, 1, false, false, 20000, false,
     9.8, 196, 1176, 2052, 12, 20109, 20109, 24, kSkip},
    {"long exposure: the shutter at its minimum",
     0x4325, true, 1608, 1104, 1, false, false, 2000000, true,
     9.8, 196, 1176, 1176, 12, 11524, 11524, 24, kSkip},
};
// clang-format on

class Imx432Timing : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx432>(0, c.pid);
        ASSERT_EQ(cam->maxWidth, 1608u);
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->softBin = c.softBin;
        cam->bin = c.softBin;
        cam->isHighGain = c.highGain;
        cam->is16Bit = c.is16Bit;
        cam->isUSB3 = c.usb3;
        cam->usbBwLimit = 100;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
    }

    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSImx432> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx432Timing, ComputesTheFrame) {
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

INSTANTIATE_TEST_SUITE_P(Cases, Imx432Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
