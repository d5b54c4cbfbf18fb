// IMX664 and IMX678 frame timing: line time, frame length, shutter line and pacing
// from the working state, with no device.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "VRSCameraFactory.h"
#include "VRSWindowSensor.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

constexpr double kSkip = -1;

struct TimingCase {
    const char* name;
    uint16_t pid;  // 0x6640 the IMX664, 0x6781 an IMX678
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
    {"IMX678 full frame 8-bit: the frame memory's rate",
     0x6781, true, 3856, 2180, 1, 1, false, 1000, false,
     7.248, 145, 2220, 3017, 2879, 21873, 21879.3, 24, kSkip},
    {"IMX678 sensor bin 2: half the transfer per line, the bin-2 floor",
     0x6781, true, 1928, 1090, 1, 2, false, 1000, false,
     6.8, 136, 2220, 2220, 2073, 15096, 15096, 24, kSkip},
    {"IMX664 full frame 16-bit: the width term",
     0x6640, true, 2704, 1540, 1, 1, true, 1000, false,
     10.165, 204, 1594, 2125, 2026, 21675, 21676.6, 24, kSkip},
    {"IMX664 full frame 8-bit: the width term just above 125 line periods",
     0x6640, true, 2704, 1540, 1, 1, false, 1000, false,
     6.2502, 126, 1594, 1720, 1560, 10836, 10838.3, 24, kSkip},
    {"IMX664 long exposure: the shutter at its minimum",
     0x6640, true, 2704, 1540, 1, 1, false, 2000000, true,
     6.2502, 126, 1594, 1594, 8, 10042, 10838.3, 24, kSkip},
};
// clang-format on

class WindowSensorTiming : public testing::TestWithParam<TimingCase> {
  protected:
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        created = VRSCameraFactory::Create(0, c.pid);
        cam = dynamic_cast<VRSWindowSensor*>(created.get());
        ASSERT_NE(cam, nullptr);
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->softBin = c.softBin;
        cam->hardBin = c.hardBin;
        cam->bin = uint8_t(c.softBin * c.hardBin);
        cam->windowHeight = cam->bin * c.height;
        cam->is16Bit = c.is16Bit;
        cam->isUSB3 = c.usb3;
        cam->usbBwLimit = 100;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
    }

    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSCamera> created;
    VRSWindowSensor* cam = nullptr;
};

void expectNear(const char* what, double expected, double actual, double tolerance) {
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST_P(WindowSensorTiming, ComputesTheFrame) {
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
    EXPECT_GE(t.shutter, 3u);
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowSensorTiming, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
