// What the IMX174/IMX249 driver sends: register writes inside the sensor's hold, the
// IMX249's timing block, FPGA requests, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx249.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using Tokens = std::vector<std::string>;

const Tokens kStop = {"fpga 0=0", "sen 0200=1", "stream=0"};
const Tokens kStart = {"stream=1", "sen 0200=0", "fpga 0=10"};

Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Tokens held(const Tokens& writes) {
    return Tokens{"sen 020C=1"} + writes + Tokens{"sen 020C=0"};
}

uint32_t sensor24(const sim::VirtualCamera& camera, uint16_t reg) {
    return sensor16(camera, reg) | uint32_t(camera.sensorRegister(uint16_t(reg + 2))) << 16;
}

class Imx249Wire : public testing::Test {
  protected:
    void SetUp() override { open(0x2493); }
    void TearDown() override { cam.reset(); }

    void open(uint16_t pid) {
        cam.reset();
        if (plugged) rig.unplug(*plugged);
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx249>(0, pid);
        ASSERT_TRUE(cam->OpenCamera());
        model().clearTraffic();
    }
    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return tokensWithoutHold(model()); }
    void fullFrame(bool wide) {
        cam->imgWidth = 1936;
        cam->imgHeight = 1216;
        cam->bin = cam->softBin = 1;
        cam->is16Bit = wide;
    }

    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    std::unique_ptr<VRSImx249> cam;
};

TEST_F(Imx249Wire, InitProgramsTheSensorThenStopsAndResetsTheFpga) {
    EXPECT_TRUE(cam->CamInit());
    const Tokens t = sent();
    ASSERT_EQ(t.size(), 2u + 24 + kStop.size() + 3);
    EXPECT_EQ(Tokens(t.begin(), t.begin() + 2), (Tokens{"fpga 0=4", "fpga 0=0"}));
    EXPECT_EQ(t[2], "sen 0292=10");
    EXPECT_EQ(t[2 + 23], "sen 02A2=80");
    EXPECT_EQ(Tokens(t.begin() + 26, t.end()),
              (kStop + Tokens{"fpga 0=1", "fpga 25=0", "fpga 8=[00 00 0B 00]"}));
}

TEST_F(Imx249Wire, StartAndStopFollowTheRestartProtocol) {
    EXPECT_TRUE(cam->CamStart());
    EXPECT_TRUE(cam->CamStop());
    EXPECT_EQ(sent(), kStart + kStop);
    model().clearTraffic();
    model().stall(0xA0);
    EXPECT_FALSE(cam->CamStart());
    EXPECT_TRUE(cam->needRestart);
    model().stall(0xA0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStop + kStart);
}

TEST_F(Imx249Wire, GainAndOffset) {
    EXPECT_TRUE(cam->CamGainSet(0));
    EXPECT_TRUE(cam->CamGainSet(480));
    cam->is16Bit = true;
    EXPECT_TRUE(cam->CamOffSet(500));
    cam->is16Bit = false;
    EXPECT_TRUE(cam->CamOffSet(500));
    EXPECT_EQ(sent(), held({"sen 0404=[00 00]"}) + held({"sen 0404=[E0 01]"}) + held({"sen 0458=[F4 01]"}) +
                          held({"sen 0458=[7D 00]"}));
}

TEST_F(Imx249Wire, ExposureSwitchesTheTimingBlockAndTheLongFrameSetUp) {
    struct Case {
        const char* name;
        uint16_t pid;
        bool usb3, wide;
        uint64_t exposure;
        bool isLong;
        int block;  // 0x056A: 0x11 short lines, 0x21 long ones, -1 not written (IMX174)
        bool longFrame;
    };
    const Case cases[] = {
        {"IMX249, 17 µs lines, the base frame", 0x2493, true, false, 1000, false, 0x11, false},
        {"IMX249 over USB 2 at 16 bits: long lines", 0x2493, false, true, 1000, false, 0x21, false},
        {"IMX249, a frame stretched by the exposure", 0x2493, true, false, 500000, false, 0x11, true},
        {"IMX249, long exposure", 0x2493, true, false, 2000000, true, 0x11, true},
        {"IMX174: no block", 0x1741, true, false, 1000, false, -1, false},
    };
    uint16_t pid = 0x2493;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pid != pid) open(pid = c.pid);
        fullFrame(c.wide);
        cam->isUSB3 = c.usb3;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        const Tokens t = sent();
        EXPECT_EQ(t.front(), "sen 020C=1");
        bool block = false;
        for (const auto& s : t) block = block || s.rfind("sen 056A=", 0) == 0;
        EXPECT_EQ(block, c.block >= 0);
        if (c.block >= 0) {
            EXPECT_EQ(model().sensorRegister(0x056A), c.block);
        }
        EXPECT_EQ(model().sensorRegister(0x025C), c.longFrame ? 0xFF : 0);
        EXPECT_EQ(model().sensorRegister(0x022A), c.longFrame ? 1 : 0);
        if (c.longFrame) {
            EXPECT_EQ(sensor24(model(), 0x0244), 1254u) << "the base frame";
            EXPECT_EQ(sensor24(model(), 0x024A), 1254u);
        }
        EXPECT_EQ(model().fpgaRegister(3), c.isLong ? 1 : 0) << "no shutter-timed trigger";
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx249Wire, WindowIsAtLeast84PixelsWide) {
    cam->imgWidth = 40;
    cam->imgHeight = 20;
    cam->bin = cam->softBin = 1;
    cam->startX = 33;
    cam->startY = 7;
    EXPECT_TRUE(cam->CamResolutionSet());
    EXPECT_TRUE(cam->CamStartPosSet());
    EXPECT_EQ(sensor16(model(), 0x0305), 84u);
    EXPECT_EQ(sensor16(model(), 0x0307), 20u);
    EXPECT_EQ(sensor16(model(), 0x0301), 33u);
    EXPECT_EQ(sensor16(model(), 0x0303), 7u);
    EXPECT_EQ(model().sensorRegister(0x021C), 0x40) << "the IMX249's 8-bit value";
}

TEST_F(Imx249Wire, LowPowerIsTheFpgasAlone) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=6"}));
}

TEST_F(Imx249Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {99, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), 9.9f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
