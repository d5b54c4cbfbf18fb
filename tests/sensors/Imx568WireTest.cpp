// What the IMX568 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx568.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using Tokens = std::vector<std::string>;

const Tokens kStop = {"fpga 0=0", "sen 3000=1", "stream=0"};
const Tokens kStart = {"stream=1", "sen 3000=0", "fpga 0=10"};

Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Tokens held(const Tokens& writes) {
    return Tokens{"sen 3034=1"} + writes + Tokens{"sen 3034=0"};
}

class Imx568Wire : public testing::Test {
  protected:
    void SetUp() override {
        plugged = &rig.plug({.productId = 0x5681, .serial = serialFor(0x5681, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx568>(0, 0x5681);
        ASSERT_TRUE(cam->OpenCamera());
        model().clearTraffic();
    }
    void TearDown() override { cam.reset(); }

    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return tokensWithoutHold(model()); }
    void setGeometry(uint32_t w, uint32_t h, uint8_t soft, uint8_t hard) {
        cam->imgWidth = w;
        cam->imgHeight = h;
        cam->softBin = soft;
        cam->hardBin = hard;
        cam->bin = uint8_t(soft * hard);
        cam->is16Bit = false;
    }

    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    std::unique_ptr<VRSImx568> cam;
};

TEST_F(Imx568Wire, InitResetsTheFpgaAndTheSensorFirstAndLeavesTheSensorStopped) {
    EXPECT_TRUE(cam->CamInit());
    const Tokens t = sent();
    ASSERT_EQ(t.size(), 4u + 68 + kStop.size() + 1);
    EXPECT_EQ(Tokens(t.begin(), t.begin() + 4), (Tokens{"fpga 0=1", "fpga 0=4", "fpga 0=0", "stream=0"}));
    EXPECT_EQ(t[4], "sen 3014=5");
    EXPECT_EQ(t[4 + 67], "sen 3340=40");
    EXPECT_EQ(Tokens(t.begin() + 72, t.end()), (kStop + Tokens{"fpga 25=0"}));
    EXPECT_FALSE(cam->needRestart);
}

TEST_F(Imx568Wire, StartAndStopFollowTheRestartProtocol) {
    EXPECT_TRUE(cam->CamStart());
    EXPECT_TRUE(cam->CamStop());
    EXPECT_EQ(sent(), kStart + kStop);
    model().clearTraffic();
    model().stall(0xB0);
    EXPECT_FALSE(cam->CamStop());
    EXPECT_EQ(sent(), (Tokens{"fpga 0=0", "sen 3000=1 !"}));
    EXPECT_TRUE(cam->needRestart);
    model().stall(0xB0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStop + kStart);
}

TEST_F(Imx568Wire, GainInTenthsOfADecibelWithoutASwitch) {
    EXPECT_TRUE(cam->CamGainSet(0));
    EXPECT_TRUE(cam->CamGainSet(480));
    EXPECT_EQ(sent(), held({"sen 3514=[00 00]"}) + held({"sen 3514=[E0 01]"}));
}

TEST_F(Imx568Wire, OffsetInStepsOfTheOutputDepth) {
    setGeometry(256, 128, 1, 1);
    cam->is16Bit = true;
    EXPECT_TRUE(cam->CamOffSet(1000));
    cam->is16Bit = false;
    EXPECT_TRUE(cam->CamOffSet(1000));
    EXPECT_EQ(sent(), held({"sen 35B4=[E8 03]"}) + held({"sen 35B4=[3E 00]"}));
}

TEST_F(Imx568Wire, ExposureProgramsShutterAndLineClockInTheHold) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong;
        uint32_t shutter, frameLines;
        uint8_t mode;
    };
    // The full frame, 8-bit: 96 line periods of 4.8 µs, 2216 lines at least; the
    // shutter line never below 42 + 4.
    const Case cases[] = {
        {"short", 1000, false, 2558, 2766, 0},
        {"just short of a second", 999999, false, 46, 208379, 0},
        {"one second: long", 1000000, true, 46, 2216, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(2472, 2064, 1, 1);
        EXPECT_TRUE(cam->CamResolutionSet());
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        char shutter[48];
        std::snprintf(shutter, sizeof shutter, "sen 3240=[%02X %02X %02X]", c.shutter & 0xFF,
                      (c.shutter >> 8) & 0xFF, c.shutter >> 16);
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 8u);
        // trunc(74.25 * 4.8) - 1 = 355
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 4), held({shutter, "sen 30D8=[63 01]"}));
        EXPECT_EQ(fpgaLE(model(), 20, 2), 96u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
    }
}

TEST_F(Imx568Wire, ReadoutModeLinesWindowAndCrop) {
    struct Case {
        uint8_t hard;
        bool wide;
        uint8_t binMode, adcMode, depth, lines1, lines2, lines3;
        uint16_t cropY, height;
        uint8_t format;
    };
    const Case cases[] = {
        {1, false, 0x00, 0x25, 2, 0x06, 0x2A, 0x12, 69, 56, 0x04},
        {1, true, 0x00, 0x15, 1, 0x04, 0x1E, 0x0E, 69, 56, 0x81},
        {2, false, 0x10, 0x25, 2, 0x0C, 0x4C, 0x20, 37, 52, 0x04},  // sizes in binned pixels
        {2, true, 0x10, 0x15, 1, 0x08, 0x38, 0x18, 37, 52, 0x81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.hard) << (c.wide ? " 16-bit" : " 8-bit"));
        setGeometry(150, 50, 1, c.hard);
        cam->is16Bit = c.wide;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x303C), c.binMode);
        EXPECT_EQ(model().sensorRegister(0x3200), c.adcMode);
        EXPECT_EQ(model().sensorRegister(0x3430), c.depth);
        EXPECT_EQ(model().sensorRegister(0x30E2), c.lines1);
        EXPECT_EQ(model().sensorRegister(0x30E3), c.lines2);
        EXPECT_EQ(model().sensorRegister(0x30E6), c.lines3);
        EXPECT_EQ(cam->modeLines1, uint32_t(c.lines1 + c.lines2 + c.lines3));
        EXPECT_EQ(cam->modeLines2, c.lines2);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
        EXPECT_EQ(sensor16(model(), 0x3126), c.height);
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx568Wire, LowPowerNeedsNoRequest) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), Tokens{});
}

TEST_F(Imx568Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {-200, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -20.0f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
