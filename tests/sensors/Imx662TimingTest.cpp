// IMX662 frame timing: line time, frame length, shutter line and pacing from the
// working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx662.h"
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
    bool is16Bit;
    uint64_t exposure;
    bool longExposure;
    // Expected; kSkip where the case does not pin the value.
    double lineTime, linePeriods, baseLines, frameLines, shutter, readout, period, gpifPace, pace;
};

// Each case: model, USB 3, size, soft bin, 16-bit, exposure µs, long; then T, H, V0, V,
// S, readout µs, frame period, GPIF pacing, transfer pace.
// clang-format off
const TimingCase kCases[] = {
    {"full frame 8-bit 1 ms: the frame memory's rate",
     0x6621, true, 1936, 1100, 1, false, 1000, false,
     3.639, 73, 1138, 1518, 1244, 5540, 5542.8, 24, 365000},
    {"10 ms: the frame grows to the shutter's minimum",
     0x6621, true, 1936, 1100, 1, false, 10000, false,
     3.639, 73, 1138, 2744, 4, 10015, 10015, 24, kSkip},
    {"the frame stays in line pairs when it grows",
     0x6621, true, 1936, 1100, 1, false, 9990, false,
     3.639, 73, 1138, 2742, 5, kSkip, kSkip, 24, kSkip},
    {"long exposure: the base frame, the shutter at its minimum",
     0x6621, true, 1936, 1100, 1, false, 2000000, true,
     3.639, 73, 1138, 1138, 4, 4153, 5542.8, 24, kSkip},
    {"16-bit: twice the bytes per line",
     0x6621, true, 1936, 1100, 1, true, 1000, false,
     7.278, 146, 1138, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
};
// clang-format on

class Imx662Timing : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx662>(0, c.pid);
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
    }

    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSImx662> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx662Timing, ComputesTheFrame) {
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
    EXPECT_GE(t.shutter, 4u);
    EXPECT_EQ(t.frameLines % 2, 0u) << "whole line pairs";
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
}

INSTANTIATE_TEST_SUITE_P(Cases, Imx662Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
