// What the IMX428 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx428.h"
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

class Imx428Wire : public testing::Test {
  protected:
    void SetUp() override {
        plugged = &rig.plug({.productId = 0x4281, .serial = serialFor(0x4281, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx428>(0, 0x4281);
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
    std::unique_ptr<VRSImx428> cam;
};

TEST_F(Imx428Wire, InitResetsTheFpgaAndTheSensorFirstAndLeavesTheSensorStopped) {
    EXPECT_TRUE(cam->CamInit());
    const Tokens t = sent();
    ASSERT_EQ(t.size(), 4u + 159 + kStop.size() + 1);
    EXPECT_EQ(Tokens(t.begin(), t.begin() + 4), (Tokens{"fpga 0=1", "fpga 0=4", "fpga 0=0", "stream=0"}));
    EXPECT_EQ(t[4], "sen 3220=50");
    EXPECT_EQ(t[4 + 158], "sen 351E=80");
    EXPECT_EQ(Tokens(t.begin() + 163, t.end()), (kStop + Tokens{"fpga 25=0"}));
    EXPECT_FALSE(cam->needRestart);
}

TEST_F(Imx428Wire, StartAndStopFollowTheRestartProtocol) {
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

TEST_F(Imx428Wire, GainInTenthsOfADecibelAboveTheSwitch) {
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

TEST_F(Imx428Wire, OffsetIsHeld) {
    EXPECT_TRUE(cam->CamOffSet(1000));
    EXPECT_EQ(sent(), held({"sen 35C0=[E8 03]"}));
}

TEST_F(Imx428Wire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong;
        uint32_t shutter, frameLines;
        uint8_t mode;
    };
    // The full frame, 8-bit: 173 line periods of 8.65 µs, 2256 lines at least.
    const Case cases[] = {
        {"short", 1000, false, 2141, 2256, 0},
        {"just short of a second", 999999, false, 12, 115618, 0},
        {"one second: long", 1000000, true, 12, 2256, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(3216, 2208, 1, 1);
        EXPECT_TRUE(cam->CamResolutionSet());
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
        EXPECT_EQ(fpgaLE(model(), 20, 2), 173u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
    }
}

TEST_F(Imx428Wire, WindowAndStartKeptOnTheSensorAndBinnedAtSensorBin2) {
    struct Case {
        uint8_t soft, hard;
        uint32_t width;
        int32_t startX, startY;
        uint16_t sensorWidth, sensorHeight, x, y;  // as written
        uint32_t sensorX;
        uint8_t binMode, readout, lines1;
    };
    const Case cases[] = {
        {1, 1, 150, 101, 51, 152, 56, 96, 48, 96, 0, 0x25, 0x0C},       // steps of 8, sizes in eights
        {1, 1, 300, 3000, 51, 304, 56, 2912, 48, 2912, 0, 0x25, 0x0C},  // kept on the sensor: 3216 - 304
        {3, 1, 150, 11, 5, 456, 152, 24, 0, 24, 0, 0x25, 0x0C},         // steps of 24 at bin 3
        {1, 2, 150, 101, 51, 152, 52, 100, 48, 200, 2, 0x2D, 0x0E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.soft) << "x" << int(c.hard) << " at " << c.startX);
        setGeometry(c.width, 50, c.soft, c.hard);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(model().sensorRegister(0x303C), c.binMode);
        EXPECT_EQ(model().sensorRegister(0x3200), c.readout);
        EXPECT_EQ(model().sensorRegister(0x30E2), c.lines1);
        EXPECT_EQ(sensor16(model(), 0x3124), c.sensorWidth);
        EXPECT_EQ(sensor16(model(), 0x3126), c.sensorHeight);
        EXPECT_EQ(sensor16(model(), 0x3120), c.x);
        EXPECT_EQ(sensor16(model(), 0x3122), c.y);
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx428Wire, LowPowerIsTheFpgasAlone) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=6"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=0"}));
}

TEST_F(Imx428Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {-200, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -20.0f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
