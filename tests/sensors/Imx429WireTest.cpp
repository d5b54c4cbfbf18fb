// What the IMX429 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx429.h"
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

class Imx429Wire : public testing::Test {
  protected:
    void SetUp() override {
        plugged = &rig.plug({.productId = 0x4291, .serial = serialFor(0x4291, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx429>(0, 0x4291);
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
    std::unique_ptr<VRSImx429> cam;
};

TEST_F(Imx429Wire, InitResetsTheFpgaAndTheSensorFirstAndLeavesTheSensorStopped) {
    EXPECT_TRUE(cam->CamInit());
    const Tokens t = sent();
    ASSERT_EQ(t.size(), 4u + 94 + kStop.size() + 1);
    EXPECT_EQ(Tokens(t.begin(), t.begin() + 4), (Tokens{"fpga 0=1", "fpga 0=4", "fpga 0=0", "stream=0"}));
    EXPECT_EQ(t[4], "sen 3220=50");
    EXPECT_EQ(t[4 + 93], "sen 343A=20");
    EXPECT_EQ(Tokens(t.begin() + 98, t.end()), (kStop + Tokens{"fpga 25=0"}));
    EXPECT_FALSE(cam->needRestart);
}

TEST_F(Imx429Wire, StartAndStopFollowTheRestartProtocol) {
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

TEST_F(Imx429Wire, GainInTenthsOfADecibelAboveTheSwitch) {
    struct Case {
        unsigned gain;
        const char* hcg;
        const char* code;
    };
    const Case cases[] = {
        {0, "sen 3510=0", "sen 3514=[00 00]"},
        {69, "sen 3510=0", "sen 3514=[45 00]"},
        {70, "sen 3510=1", "sen 3514=[00 00]"},   // high conversion gain: counted from it
        {550, "sen 3510=1", "sen 3514=[E0 01]"},  // the top: 480
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(sent(), held({c.hcg, c.code}));
    }
}

TEST_F(Imx429Wire, OffsetIsHeld) {
    EXPECT_TRUE(cam->CamOffSet(1000));
    EXPECT_EQ(sent(), held({"sen 35C0=[E8 03]"}));
}

TEST_F(Imx429Wire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong;
        uint32_t shutter, frameLines;
        uint8_t mode;
    };
    // The full frame, 8-bit: 161 line periods of 8.05 µs, 1514 lines at least.
    const Case cases[] = {
        {"short", 1000, false, 1390, 1514, 0},
        {"just short of a second", 999999, false, 8, 124231, 0},
        {"one second: long", 1000000, true, 8, 1514, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(1944, 1472, 1, 1);
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        char shutter[48];
        std::snprintf(shutter, sizeof shutter, "sen 3240=[%02X %02X %02X]", c.shutter & 0xFF,
                      (c.shutter >> 8) & 0xFF, c.shutter >> 16);
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 3), held({shutter}));
        EXPECT_EQ(fpgaLE(model(), 20, 2), 161u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
    }
}

TEST_F(Imx429Wire, WindowAndStartAreBinnedPixelsAtSensorBin2) {
    struct Case {
        uint8_t soft, hard;
        int32_t startX, startY;
        uint16_t width, height, x, y;  // as written
        uint32_t sensorX;
        uint8_t binMode, readout;
    };
    const Case cases[] = {
        {1, 1, 101, 51, 150, 56, 96, 48, 96, 0, 0x05},  // steps of 8; lines in eights
        {3, 1, 11, 5, 450, 152, 24, 0, 24, 0, 0x05},    // steps of 24 at bin 3
        {1, 2, 101, 51, 150, 52, 100, 48, 200, 2, 0x0D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.soft) << "x" << int(c.hard));
        setGeometry(150, 50, c.soft, c.hard);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(model().sensorRegister(0x303C), c.binMode);
        EXPECT_EQ(model().sensorRegister(0x3200), c.readout);
        EXPECT_EQ(sensor16(model(), 0x3124), c.width);
        EXPECT_EQ(sensor16(model(), 0x3126), c.height);
        EXPECT_EQ(sensor16(model(), 0x3120), c.x);
        EXPECT_EQ(sensor16(model(), 0x3122), c.y);
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        EXPECT_EQ(model().fpgaRegister(2), 0x01);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx429Wire, LowPowerIsTheFpgasAlone) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=6"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=0"}));
}

TEST_F(Imx429Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {-200, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -20.0f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
