// What the IMX662 driver sends: register writes inside the sensor's hold, the
// protected gain range, FPGA requests and their order, through the real libusb.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx662.h"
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
    return Tokens{"sen 3001=1"} + writes + Tokens{"sen 3001=0"};
}

class Imx662Wire : public testing::Test {
  protected:
    void SetUp() override { open(0x6620); }
    void TearDown() override { cam.reset(); }

    void open(uint16_t pid) {
        cam.reset();
        if (plugged) rig.unplug(*plugged);
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx662>(0, pid);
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
    std::unique_ptr<VRSImx662> cam;
};

TEST_F(Imx662Wire, InitProgramsTheSensorThenStopsAndResetsTheFpga) {
    for (const auto& [pid, colour] : {std::pair{0x6620, "fpga 25=1"}, std::pair{0x6621, "fpga 25=0"}}) {
        SCOPED_TRACE(pid);
        open(uint16_t(pid));
        EXPECT_TRUE(cam->CamInit());
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 2u + 89 + kStop.size() + 2);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 2), (Tokens{"fpga 0=4", "fpga 0=0"}));
        EXPECT_EQ(t[2], "sen 3458=0");
        EXPECT_EQ(t[2 + 88], "sen 3675=10");
        EXPECT_EQ(Tokens(t.begin() + 91, t.end()), (kStop + Tokens{"fpga 0=1", colour}));
        EXPECT_FALSE(cam->needRestart);
    }
}

TEST_F(Imx662Wire, StartAndStopFollowTheRestartProtocol) {
    EXPECT_TRUE(cam->CamStart());
    EXPECT_TRUE(cam->CamStop());
    EXPECT_EQ(sent(), kStart + kStop);

    model().clearTraffic();
    model().stall(0xC0);
    EXPECT_FALSE(cam->CamStart());
    EXPECT_EQ(sent(), (Tokens{"stream=1", "sen 3000=0", "fpga 0=10 !"}));
    EXPECT_TRUE(cam->needRestart);
    model().stall(0xC0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStop + kStart);
    EXPECT_FALSE(cam->needRestart);
}

TEST_F(Imx662Wire, GainCodesAndTheProtectedRange) {
    struct Case {
        unsigned gain;
        const char* range;
        const char* hcg;
        const char* code;
    };
    const Case cases[] = {
        {0, "prot 3C45=3A", "sen 3030=0", "sen 3070=[00 00]"},
        {209, "prot 3C45=3A", "sen 3030=0", "sen 3070=[45 00]"},
        {210, "prot 3C45=3A", "sen 3030=1", "sen 3070=[13 00]"},  // (g - 153) / 3
        {453, "prot 3C45=3A", "sen 3030=1", "sen 3070=[64 00]"},
        {454, "prot 3C45=20", "sen 3030=1", "sen 3070=[4E 00]"},  // the upper range: (g - 219) / 3
        {800, "prot 3C45=20", "sen 3030=1", "sen 3070=[C1 00]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(sent(), Tokens{c.range} + held({c.hcg, c.code}));
    }
}

TEST_F(Imx662Wire, OffsetIsHeld) {
    EXPECT_TRUE(cam->CamOffSet(500));
    EXPECT_EQ(sent(), held({"sen 30DC=[F4 01]"}));
}

TEST_F(Imx662Wire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong, trigger;
        uint32_t shutter, frameLines;
        uint8_t mode;  // FPGA register 3
    };
    // The full frame, 8-bit: 73 line periods of 3.65 µs, 1138 lines at least.
    const Case cases[] = {
        {"short", 1000, false, false, 1244, 1518, 0},
        {"just short of a second", 999999, false, false, 4, 273976, 0},
        {"one second: long", 1000000, true, false, 4, 1138, 1},
        {"long", 2000000, true, false, 4, 1138, 1},
        {"triggered: the FPGA times it with the shutter", 1000, false, true, 1244, 1518, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(1936, 1100, 1, false);
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        cam->triggerModeOn = c.trigger;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        char shutter[48];
        std::snprintf(shutter, sizeof shutter, "sen 3050=[%02X %02X %02X]", c.shutter & 0xFF,
                      (c.shutter >> 8) & 0xFF, c.shutter >> 16);
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 3), held({shutter}));
        EXPECT_EQ(fpgaLE(model(), 20, 2), 73u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
        EXPECT_EQ(fpgaLE(model(), 32, 4), uint32_t(float(c.exposure) / 6.4f));
    }
}

TEST_F(Imx662Wire, WindowDepthAndStart) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        setGeometry(150, 50, 2, wide);
        cam->startX = 333;
        cam->startY = 111;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(model().sensorRegister(0x3022), wide ? 1 : 0);
        EXPECT_EQ(model().sensorRegister(0x3023), wide ? 1 : 0);
        EXPECT_EQ(sensor16(model(), 0x303E), 304u) << "rounded up to 16";
        EXPECT_EQ(sensor16(model(), 0x3046), 100u);
        EXPECT_EQ(sensor16(model(), 0x303C), 666u);
        EXPECT_EQ(sensor16(model(), 0x3044), 222u);
        EXPECT_EQ(cam->sensorStartX, 666u);
        EXPECT_EQ(cam->hwStartX, 333u);
        EXPECT_EQ(model().fpgaRegister(2), wide ? 0x81 : 0x00);
        EXPECT_EQ(fpgaLE(model(), 10, 2), 0u) << "no lines to drop";
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx662Wire, LowPowerNeedsNoRequest) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_TRUE(cam->CamLongExpFinishOpt());
    EXPECT_EQ(sent(), Tokens{});
}

TEST_F(Imx662Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {315, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), 31.5f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
