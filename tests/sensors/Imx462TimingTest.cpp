// IMX462 frame timing: line time, frame length, shutter line and pacing from the
// working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSImx462.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

constexpr double kSkip = -1;

struct TimingCase {
    const char* name;
    uint16_t pid;  // 0x4620 keeps a frame memory, 0x4623 does not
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
    {"full frame 8-bit 1 ms: the 8-bit floor",
     0x4620, true, 1944, 1096, 1, false, 1000, false,
     6.6, 132, 1115, 1115, 962, 7359, 7359, 24, 289526},
    {"10 ms: the frame grows by the shutter's minimum",
     0x4620, true, 1944, 1096, 1, false, 10000, false,
     6.6, 132, 1115, 1517, 1, 10012, 10012, 24, kSkip},
    {"long exposure: the base frame, the shutter at its minimum",
     0x4620, true, 1944, 1096, 1, false, 2000000, true,
     6.6, 132, 1115, 1115, 1, 7359, 7359, 24, kSkip},
    {"16-bit floor",
     0x4620, true, 1944, 1096, 1, true, 1000, false,
     14.4, 288, 1115, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    {"no frame memory over USB 2: the link sets the line",
     0x4623, false, 1944, 1096, 1, false, 1000, false,
     47.647, 953, 1115, 1115, 1093, 53129, 53129, 2253, 40102},
    {"software bin 2: lines of the binned height",
     0x4620, true, 972, 548, 2, false, 1000, false,
     6.6, 132, 1115, 1115, 962, 7359, 7359, 24, kSkip},
};
// clang-format on

class Imx462Timing : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = std::make_unique<VRSImx462>(0, c.pid);
        ASSERT_EQ(cam->maxWidth, 1944u);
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
    std::unique_ptr<VRSImx462> cam;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(Imx462Timing, ComputesTheFrame) {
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
    EXPECT_GE(t.shutter, 1u);
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
}

INSTANTIATE_TEST_SUITE_P(Cases, Imx462Timing, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
