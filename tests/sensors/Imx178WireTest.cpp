// What the IMX178 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx178.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using Tokens = std::vector<std::string>;

const Tokens kStop = {"fpga 0=0", "sen 3000=7", "stream=0"};
const Tokens kStart = {"stream=1", "sen 3000=6", "sen 3000=0", "fpga 0=10"};

Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Tokens held(const Tokens& writes) {
    return Tokens{"sen 3007=1"} + writes + Tokens{"sen 3007=0"};
}

class Imx178Wire : public testing::Test {
  protected:
    void SetUp() override { open(0x1780); }
    void TearDown() override { cam.reset(); }

    void open(uint16_t pid) {
        cam.reset();
        if (plugged) rig.unplug(*plugged);
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx178>(0, pid);
        ASSERT_TRUE(cam->OpenCamera());
        model().clearTraffic();
    }
    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return tokensWithoutHold(model()); }
    void setGeometry(uint32_t w, uint32_t h, uint8_t bin, bool wide) {
        cam->imgWidth = w;
        cam->imgHeight = h;
        cam->bin = bin;
        cam->softBin = bin;
        cam->hardBin = 1;
        cam->is16Bit = wide;
    }

    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    std::unique_ptr<VRSImx178> cam;
};

TEST_F(Imx178Wire, InitProgramsTheSensorThenStopsAndResetsTheFpga) {
    for (const auto& [pid, colour] : {std::pair{0x1780, "fpga 25=1"}, std::pair{0x1781, "fpga 25=0"}}) {
        SCOPED_TRACE(pid);
        open(uint16_t(pid));
        EXPECT_TRUE(cam->CamInit());
        const Tokens t = sent();
        // Seventy-four rows, one of them a pause.
        ASSERT_EQ(t.size(), 2u + 73 + kStop.size() + 3);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 2), (Tokens{"fpga 0=4", "fpga 0=0"}));
        EXPECT_EQ(t[2], "sen 3009=1");
        EXPECT_EQ(t[2 + 72], "sen 317A=40");
        EXPECT_EQ(Tokens(t.begin() + 75, t.end()),
                  (kStop + Tokens{"fpga 0=1", colour, "fpga 8=[00 00 11 00]"}));
        EXPECT_FALSE(cam->needRestart);
    }
}

TEST_F(Imx178Wire, StartAndStopFollowTheRestartProtocol) {
    EXPECT_TRUE(cam->CamStart());
    EXPECT_TRUE(cam->CamStop());
    EXPECT_EQ(sent(), kStart + kStop);

    model().clearTraffic();
    model().stall(0xB0);
    EXPECT_FALSE(cam->CamStart());
    EXPECT_EQ(sent(), (Tokens{"stream=1", "sen 3000=6 !"}));
    EXPECT_TRUE(cam->needRestart);
    model().stall(0xB0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStop + kStart);
    EXPECT_FALSE(cam->needRestart);
}

TEST_F(Imx178Wire, GainCodesInTenthsOfADecibelAboveTheSwitch) {
    struct Case {
        unsigned gain;
        const char* hcg;
        const char* code;
    };
    const Case cases[] = {
        {0, "sen 301B=0", "sen 301F=[00 00]"},
        {29, "sen 301B=0", "sen 301F=[1D 00]"},
        {30, "sen 301B=1E", "sen 301F=[00 00]"},   // high conversion gain: counted from it
        {510, "sen 301B=1E", "sen 301F=[E0 01]"},  // the top: 480
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(sent(), held({c.hcg, c.code}));
    }
}

TEST_F(Imx178Wire, OffsetInStepsOfTheReadoutDepth) {
    setGeometry(256, 128, 1, true);
    EXPECT_TRUE(cam->CamOffSet(1500));
    setGeometry(256, 128, 1, false);
    EXPECT_TRUE(cam->CamOffSet(1500));
    EXPECT_EQ(sent(), held({"sen 3015=[DC 05]"}) + held({"sen 3015=[5D 00]"}));
}

TEST_F(Imx178Wire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong, trigger;
        uint32_t shutter, frameLines;
        uint8_t mode;  // FPGA register 3
    };
    // The full frame, 8-bit: 152 line periods of 7.6 µs, 2109 lines at least.
    const Case cases[] = {
        {"short", 1000, false, false, 2071, 2203, 0},
        {"just short of a second", 999999, false, false, 8, 131587, 0},
        {"one second: long", 1000000, true, false, 8, 2109, 1},
        {"long", 2000000, true, false, 8, 2109, 1},
        {"triggered: the FPGA times it with the shutter", 1000, false, true, 2071, 2203, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(3096, 2078, 1, false);
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        cam->triggerModeOn = c.trigger;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        char shutter[48];
        std::snprintf(shutter, sizeof shutter, "sen 3034=[%02X %02X %02X]", c.shutter & 0xFF,
                      (c.shutter >> 8) & 0xFF, c.shutter >> 16);
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 3), held({shutter}));
        EXPECT_EQ(fpgaLE(model(), 20, 2), 152u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
        EXPECT_EQ(fpgaLE(model(), 32, 4), uint32_t(float(c.exposure) / 6.4f));
    }
}

TEST_F(Imx178Wire, WindowAndStart) {
    struct Case {
        uint8_t bin;
        uint32_t width;
        int32_t startX, startY;
        uint32_t sensorWidth, sensorX, sensorY;
    };
    const Case cases[] = {
        {1, 100, 10, 7, 100, 8, 7},                              // steps of 4
        {1, 40, 10, 7, 84, 8, 7},                                // at least 84 pixels wide
        {2, 100, 9, 3, 200, 16, 6}, {3, 100, 5, 2, 300, 12, 6},  // steps of 12
        {4, 100, 3, 1, 400, 8, 4},                               // steps of 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bin) << " " << c.width);
        setGeometry(c.width, 50, c.bin, false);
        cam->startX = c.startX;
        cam->startY = c.startY;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        EXPECT_EQ(cam->sensorStartY, c.sensorY);
        EXPECT_EQ(cam->hwStartX, c.sensorX / c.bin);
        EXPECT_EQ(sensor16(model(), 0x319C), c.sensorX);
        EXPECT_EQ(sensor16(model(), 0x31A0), c.sensorY);
        EXPECT_EQ(sensor16(model(), 0x319E), c.sensorWidth);
        EXPECT_EQ(sensor16(model(), 0x31A2), 50u * c.bin + 2) << "two lines more";
        EXPECT_EQ(fpgaLE(model(), 12, 2), c.width * c.bin);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx178Wire, ReadoutDepth) {
    for (const bool wide : {false, true}) {
        setGeometry(256, 128, 1, wide);
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x300D), wide ? 2 : 0);
        EXPECT_EQ(model().sensorRegister(0x3059), wide ? 2 : 0);
        EXPECT_EQ(model().fpgaRegister(2), wide ? 0x82 : 0x00);
    }
}

TEST_F(Imx178Wire, LowPowerOnlyStopsTheSensorDrive) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), Tokens{"fpga 6=2"});
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), Tokens{"fpga 6=0"});
    EXPECT_TRUE(cam->CamLongExpFinishOpt()) << "no link recovery";
}

TEST_F(Imx178Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {-52, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -5.2f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
