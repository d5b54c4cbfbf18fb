// What the IMX432 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx432.h"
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

class Imx432Wire : public testing::Test {
  protected:
    void SetUp() override {
        plugged = &rig.plug({.productId = 0x4321, .serial = serialFor(0x4321, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx432>(0, 0x4321);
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
    std::unique_ptr<VRSImx432> cam;
};

TEST_F(Imx432Wire, InitResetsTheFpgaAndTheSensorFirstAndLeavesTheSensorStopped) {
    EXPECT_TRUE(cam->CamInit());
    const Tokens t = sent();
    ASSERT_EQ(t.size(), 4u + 173 + kStop.size() + 1);
    EXPECT_EQ(Tokens(t.begin(), t.begin() + 4), (Tokens{"fpga 0=1", "fpga 0=4", "fpga 0=0", "stream=0"}));
    EXPECT_EQ(t[4], "sen 3220=50");
    EXPECT_EQ(t[4 + 172], "sen 356A=4");
    EXPECT_EQ(Tokens(t.begin() + 177, t.end()), (kStop + Tokens{"fpga 25=0"}));
    EXPECT_FALSE(cam->needRestart);
}

TEST_F(Imx432Wire, StartAndStopFollowTheRestartProtocol) {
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

TEST_F(Imx432Wire, GainInTenthsOfADecibelAboveTheSwitch) {
    struct Case {
        unsigned gain;
        const char* hcg;
        const char* code;
    };
    const Case cases[] = {
        {0, "sen 3510=0", "sen 3514=[00 00]"},
        {144, "sen 3510=0", "sen 3514=[90 00]"},
        {145, "sen 3510=1", "sen 3514=[00 00]"},  // high conversion gain: counted from it
        {320, "sen 3510=1", "sen 3514=[AF 00]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(sent(), held({c.hcg, c.code})) << "no exposure change below 32 dB";
    }
}

TEST_F(Imx432Wire, CrossingThirtyTwoDecibelsReprogramsTheLine) {
    // 320 is 32 dB, 321 above it; the frame rate stays above 85 fps.
    setGeometry(1608, 1104, 1, 1);
    cam->exposure = 1000;
    EXPECT_TRUE(cam->CamGainSet(320));
    EXPECT_TRUE(cam->CamExpTimeSet());
    EXPECT_EQ(fpgaLE(model(), 20, 2), 135u) << "6.75 µs";
    EXPECT_EQ(model().sensorRegister(0x3221), 0x20);
    EXPECT_EQ(model().sensorRegister(0x3225), 0x20);
    EXPECT_TRUE(cam->CamGainSet(321));
    EXPECT_TRUE(cam->isHighGain);
    EXPECT_EQ(fpgaLE(model(), 20, 2), 196u) << "9.8 µs";
    EXPECT_EQ(model().sensorRegister(0x3221), 0x16);
    EXPECT_EQ(model().sensorRegister(0x3225), 0x16);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamGainSet(400));
    EXPECT_EQ(sent().size(), 4u) << "still high: the gain alone";
    EXPECT_TRUE(cam->CamGainSet(320));
    EXPECT_EQ(fpgaLE(model(), 20, 2), 135u) << "back below";
}

TEST_F(Imx432Wire, OffsetIsHeld) {
    EXPECT_TRUE(cam->CamOffSet(1000));
    EXPECT_EQ(sent(), held({"sen 35C0=[E8 03]"}));
}

TEST_F(Imx432Wire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong;
        uint32_t linePeriods, shutter, frameLines;
        uint8_t mode;
    };
    // The full frame, 8-bit, at low gain: 1176 lines at least.
    const Case cases[] = {
        {"short, fast readout", 1000, false, 135, 1029, 1176, 0},
        {"just short of a second, slow readout", 999999, false, 196, 12, 102052, 0},
        {"one second: long", 1000000, true, 196, 12, 1176, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(1608, 1104, 1, 1);
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        char shutter[48];
        std::snprintf(shutter, sizeof shutter, "sen 3240=[%02X %02X %02X]", c.shutter & 0xFF,
                      (c.shutter >> 8) & 0xFF, c.shutter >> 16);
        const char* readout = c.linePeriods == 135 ? "=20" : "=16";
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 9u);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 5),
                  held({std::string("sen 3221") + readout, std::string("sen 3225") + readout, shutter}));
        EXPECT_EQ(fpgaLE(model(), 20, 2), c.linePeriods);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
    }
}

TEST_F(Imx432Wire, WindowAndStartOnTheSensorsSteps) {
    struct Case {
        uint8_t bin;
        int32_t startX, startY;
        uint16_t width, height, x, y;  // as written
    };
    const Case cases[] = {
        {1, 101, 51, 152, 64, 96, 48},  // width in eights, lines in sixteens
        {3, 11, 17, 456, 160, 24, 48},  // steps of 24 and 48 at bin 3
        {2, 101, 51, 304, 112, 200, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bin));
        setGeometry(150, 50, c.bin, 1);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(sensor16(model(), 0x3124), c.width);
        EXPECT_EQ(sensor16(model(), 0x3126), c.height);
        EXPECT_EQ(sensor16(model(), 0x3120), c.x);
        EXPECT_EQ(sensor16(model(), 0x3122), c.y);
        EXPECT_EQ(cam->sensorStartX, c.x);
        EXPECT_EQ(cam->hwStartX, c.x / c.bin);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx432Wire, LowPowerIsTheFpgasAlone) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=6"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=0"}));
}

TEST_F(Imx432Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {-200, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -20.0f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
