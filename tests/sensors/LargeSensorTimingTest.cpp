// IMX533 and IMX571 frame timing from the working state: each sensor's frame
// overhead, line-time floors (the IMX533's by FPGA image) and shutter register form,
// in the single-precision arithmetic the FPGA timing was tuned with.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "SensorWire.h"
#include "VRSImx533.h"
#include "VRSImx571.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

struct TimingCase {
    const char* name;
    uint16_t pid;
    uint8_t fpgaVersion;
    uint32_t width, height;
    uint8_t hardBin;
    bool is16Bit;
    int mode;
    uint64_t exposure;
    bool longExposure;
    // Expected: line periods (0.05 µs), base frame lines, frame lines, shutter lines,
    // shutter register value, frame readout time µs.
    uint32_t linePeriods, baseLines, frameLines, shutterLines, shutterValue, readout;
};

// clang-format off
const TimingCase kCases[] = {
    {"533 full frame 8 bit: floor 7.75", 0x5331, 30, 3008, 3008, 1, false, 0, 10000, false,
     155, 3042, 3042, 1752, 876, 23575},
    {"533 16 bit: floor 12.45 above the width term", 0x5331, 30, 3008, 3008, 1, true, 0, 10000, false,
     249, 3042, 3783, 2980, 1490, 47098},
    {"533 16 bit low noise: floor 26, shutter in lines", 0x5331, 30, 3008, 3008, 1, true, 1, 10000, false,
     520, 3042, 3042, 2657, 2657, 79092},
    {"533 sensor bin 2: floor 10.5, shutter in lines", 0x5331, 30, 1504, 1504, 2, false, 0, 10000, false,
     210, 1522, 1522, 570, 570, 15981},
    {"533 sensor bin 3: floor 7.2, shutter value at least 3", 0x5331, 30, 1002, 1002, 3, false, 0, 10000, false,
     144, 1022, 1390, 1, 3, 10008},
    {"533 old FPGA, 8 bit wider than 2680: 7.75", 0x5331, 29, 3008, 3008, 1, false, 0, 10000, false,
     155, 3042, 3042, 1752, 876, 23575},
    {"533 old FPGA, 8 bit 2000 wide: 7.15", 0x5331, 29, 2000, 2000, 1, false, 0, 10000, false,
     143, 2034, 2034, 635, 317, 14543},
    {"533 old FPGA, 16 bit: 16.85", 0x5331, 29, 3008, 3008, 1, true, 0, 10000, false,
     337, 3042, 3042, 2449, 1224, 51257},
    {"533 old FPGA, sensor bin 2, 1 s: 14.35, frame stretched", 0x5331, 29, 1504, 1504, 2, false, 0, 1000000, false,
     287, 1522, 69687, 1, 2, 1000008},
    {"533 long exposure: base frame, shutter at its minimum", 0x5331, 30, 3008, 3008, 1, false, 0, 3000000, true,
     155, 3042, 3042, 1, 2, 23575},
    {"571 full frame 8 bit: 12.6, shutter halved", 0x5715, 30, 6252, 4176, 1, false, 0, 10000, false,
     252, 4224, 5393, 4599, 2299, 67951},
    {"571 16 bit, 1 s: 34.7, halved shutter kept at 1", 0x5715, 30, 6252, 4176, 1, true, 0, 1000000, false,
     694, 4224, 28819, 1, 1, 1000019},
    {"571 16 bit low noise: 69.3, shutter in lines", 0x5715, 30, 6252, 4176, 1, true, 1, 10000, false,
     1386, 4224, 4224, 4080, 4080, 292723},
    {"571 sensor bin 2: 12.6, shutter in lines", 0x5715, 30, 3126, 2088, 2, false, 0, 10000, false,
     252, 2116, 2116, 1322, 1322, 26661},
    {"571 sensor bin 3: 6.5, halved", 0x5715, 30, 2084, 1392, 3, false, 0, 10000, false,
     130, 1420, 1539, 1, 1, 10003},
    {"571 long exposure", 0x5715, 30, 6252, 4176, 1, false, 0, 3000000, true,
     252, 4224, 4224, 1, 1, 53222},
};
// clang-format on

struct Computed {
    VRSSensorTiming::Result timing;
    uint16_t shutterValue;
};

template <class Sensor>
Computed computeOn(Sensor& cam, const TimingCase& c) {
    cam.fpgaVersion = c.fpgaVersion;
    cam.imgWidth = c.width;
    cam.imgHeight = c.height;
    cam.bin = c.hardBin;
    cam.softBin = 1;
    cam.hardBin = c.hardBin;
    cam.is16Bit = c.is16Bit;
    cam.sensorModeId = c.mode;
    cam.isUSB3 = 1;
    cam.usbBwLimit = 100;
    cam.frameRateLimit = 0;
    cam.exposure = c.exposure;
    cam.isLongExposure = c.longExposure;
    const VRSSensorTiming::Result t = cam.ComputeTiming();
    return {t, cam.ShutterValueOf(t)};
}

class LargeSensorTiming : public testing::TestWithParam<TimingCase> {
  protected:
    VirtualRig rig{false};  // an empty bus: the drivers write their attributes and find no device
};

TEST_P(LargeSensorTiming, ComputesTheFrame) {
    const TimingCase& c = GetParam();
    Computed got;
    if (c.pid == 0x5331) {
        VRSImx533 cam(0, c.pid);
        got = computeOn(cam, c);
    } else {
        VRSImx571 cam(0, c.pid);
        got = computeOn(cam, c);
    }
    const VRSSensorTiming::Result& t = got.timing;
    EXPECT_EQ(t.linePeriods, c.linePeriods);
    EXPECT_EQ(t.baseFrameLines, c.baseLines);
    EXPECT_EQ(t.frameLines, c.frameLines);
    EXPECT_EQ(t.shutter, c.shutterLines);
    EXPECT_EQ(got.shutterValue, c.shutterValue);
    EXPECT_EQ(t.frameReadoutTime, c.readout);
    EXPECT_EQ(t.gpifPace, 24);
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
    if (!c.longExposure) {
        // The exposure is the sensor's: its lines fit in the frame, never cut short.
        EXPECT_GE(float(t.frameLines - t.shutter) * t.actualLineTime, float(c.exposure) - t.actualLineTime);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeSensorTiming, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

// The FPGA image the camera reports decides the IMX533's long exposure: a longer
// threshold and an earlier wake before version 30, the core's otherwise.
TEST(Imx533FpgaVersion, TheConstructorReadsTheVersionAndSetsTheLongExposure) {
    struct Case {
        uint8_t version;
        uint32_t threshold, wakeLead;
    };
    for (const Case& c : {Case{29, 2000000, 1000000}, Case{30, 1000000, 0}, Case{31, 1000000, 0}}) {
        SCOPED_TRACE(int(c.version));
        VirtualRig rig{false};
        rig.plug({.productId = 0x5339, .serial = serialFor(0x5339, 1), .fpgaVersion = c.version});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        VRSImx533 cam(0, 0x5339);
        EXPECT_EQ(cam.fpgaVersion, c.version);
        EXPECT_EQ(cam.longExposureThreshold, c.threshold);
        EXPECT_EQ(cam.lowPowerWakeLead, c.wakeLead);
    }
}

}  // namespace
}  // namespace vrs::test
