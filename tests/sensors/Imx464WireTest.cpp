// What the IMX464 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx464.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using Tokens = std::vector<std::string>;

const Tokens kStop = {"fpga 0=0", "sen 3000=1", "stream=0"};
const Tokens kStart = {"stream=1", "sen 3004=4", "sen 3004=0", "sen 3000=0", "fpga 0=10"};

Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Tokens held(const Tokens& writes) {
    return Tokens{"sen 3001=1"} + writes + Tokens{"sen 3001=0"};
}

class Imx464Wire : public testing::Test {
  protected:
    void SetUp() override { open(0x4640); }
    void TearDown() override { cam.reset(); }

    void open(uint16_t pid) {
        cam.reset();
        if (plugged) rig.unplug(*plugged);
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx464>(0, pid);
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
    std::unique_ptr<VRSImx464> cam;
};

TEST_F(Imx464Wire, InitProgramsTheSensorThenStopsAndResetsTheFpga) {
    EXPECT_TRUE(cam->CamInit());
    const Tokens t = sent();
    // Eighty-seven rows, one of them a pause.
    ASSERT_EQ(t.size(), 2u + 86 + kStop.size() + 3);
    EXPECT_EQ(Tokens(t.begin(), t.begin() + 2), (Tokens{"fpga 0=4", "fpga 0=0"}));
    EXPECT_EQ(t[2], "sen 3004=4");
    EXPECT_EQ(t[2 + 85], "sen 3205=1");
    EXPECT_EQ(Tokens(t.begin() + 88, t.end()),
              (kStop + Tokens{"fpga 0=1", "fpga 25=1", "fpga 8=[00 00 16 00]"}));
    EXPECT_FALSE(cam->needRestart);
}

TEST_F(Imx464Wire, StartAndStopFollowTheRestartProtocol) {
    EXPECT_TRUE(cam->CamStart());
    EXPECT_TRUE(cam->CamStop());
    EXPECT_EQ(sent(), kStart + kStop);

    model().clearTraffic();
    model().stall(0xA0);
    EXPECT_FALSE(cam->CamStart());
    EXPECT_EQ(sent(), Tokens{"stream=1 !"});
    EXPECT_TRUE(cam->needRestart);
    model().stall(0xA0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStop + kStart);
    EXPECT_FALSE(cam->needRestart);
}

TEST_F(Imx464Wire, GainCodesStayInTheRegistersRangeAboveTheSwitch) {
    struct Case {
        unsigned gain;
        const char* hcg;
        const char* code;
    };
    const Case cases[] = {
        {0, "sen 3019=0", "sen 30E8=[00 00]"},
        {82, "sen 3019=0", "sen 30E8=[1B 00]"},
        {83, "sen 3019=1", "sen 30E8=[00 00]"},   // the switch: counted from it
        {650, "sen 3019=1", "sen 30E8=[BD 00]"},  // the top: 189
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(sent(), held({c.hcg, c.code}));
    }
}

TEST_F(Imx464Wire, OffsetIsHeld) {
    EXPECT_TRUE(cam->CamOffSet(250));
    EXPECT_EQ(sent(), held({"sen 3302=[FA 00]"}));
}

TEST_F(Imx464Wire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong, trigger;
        uint32_t shutter, frameLines;
        uint8_t mode;  // FPGA register 3
    };
    // The full frame, 8-bit: 130 line periods of 6.5 µs, 1573 lines at least.
    const Case cases[] = {
        {"short", 1000, false, false, 1516, 1670, 0},
        {"just short of a second", 999999, false, false, 3, 153849, 0},
        {"one second: long", 1000000, true, false, 3, 1573, 1},
        {"triggered: the FPGA times it with the shutter", 1000, false, true, 1516, 1670, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(2712, 1538, 1, false);
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        cam->triggerModeOn = c.trigger;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        char shutter[48];
        std::snprintf(shutter, sizeof shutter, "sen 3058=[%02X %02X %02X]", c.shutter & 0xFF,
                      (c.shutter >> 8) & 0xFF, c.shutter >> 16);
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 3), held({shutter}));
        EXPECT_EQ(fpgaLE(model(), 20, 2), 130u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
        EXPECT_EQ(fpgaLE(model(), 32, 4), uint32_t(float(c.exposure) / 6.4f));
    }
}

TEST_F(Imx464Wire, TheStartGoesToTheCropRegisters) {
    struct Case {
        uint8_t bin;
        uint32_t width;
        int32_t startX, startY;
        uint32_t x, y;  // the start used, sensor pixels
        uint16_t readEnd, leadA, leadB;
    };
    const Case cases[] = {
        {1, 300, 101, 51, 96, 48, 214, 0, 0},        // steps of 12 and 4
        {1, 300, 2600, 60, 2388, 60, 226, 100, 18},  // stepped back onto the sensor; far enough down
        {1, 300, 10, 1500, 0, 1500, 1604, 100, 18},  // the read end at its limit
        {4, 50, 11, 5, 24, 16, 182, 0, 0},           // steps of 24 and 8 at bin 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bin) << " at " << c.startX << "," << c.startY);
        setGeometry(c.width, 100 / c.bin, c.bin, false);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->sensorStartX, c.x);
        EXPECT_EQ(cam->sensorStartY, c.y);
        EXPECT_EQ(cam->hwStartX, c.x / c.bin);
        EXPECT_EQ(sensor16(model(), 0x302C), c.x + 36);
        EXPECT_EQ(sensor16(model(), 0x3074), c.y + 60);
        EXPECT_EQ(sensor16(model(), 0x30D8), c.readEnd);
        EXPECT_EQ(sensor16(model(), 0x30CE), c.leadA);
        EXPECT_EQ(sensor16(model(), 0x30C6), c.leadB);
        EXPECT_EQ(sensor16(model(), 0x302E), (c.width * c.bin + 23) / 24 * 24);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx464Wire, LowPowerIsTheFpgasAlone) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=6"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=0"}));
    EXPECT_TRUE(cam->CamLongExpFinishOpt()) << "no link recovery";
}

TEST_F(Imx464Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {287, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), 28.7f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
