// What the IMX462 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx462.h"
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

class Imx462Wire : public testing::Test {
  protected:
    void SetUp() override { open(0x4620); }
    void TearDown() override { cam.reset(); }

    void open(uint16_t pid) {
        cam.reset();
        if (plugged) rig.unplug(*plugged);
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx462>(0, pid);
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
    std::unique_ptr<VRSImx462> cam;
};

TEST_F(Imx462Wire, InitResetsTheFpgaAndTheSensorFirstAndLeavesTheSensorStopped) {
    for (const auto& [pid, colour] : {std::pair{0x4620, "fpga 25=1"}, std::pair{0x2901, "fpga 25=0"}}) {
        SCOPED_TRACE(pid);
        open(uint16_t(pid));
        EXPECT_TRUE(cam->CamInit());
        const Tokens t = sent();
        // Sixty rows, one of them a pause.
        ASSERT_EQ(t.size(), 4u + 59 + 1 + kStop.size() + 1);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 4), (Tokens{"fpga 0=1", "fpga 0=4", "fpga 0=0", "stream=0"}));
        EXPECT_EQ(t[4], "sen 3003=1");
        EXPECT_EQ(t[4 + 58], "sen 315F=1F");
        EXPECT_EQ(Tokens(t.begin() + 63, t.end()), Tokens{"fpga 8=[00 00 07 00]"} + kStop + Tokens{colour});
        EXPECT_FALSE(cam->needRestart);
    }
}

TEST_F(Imx462Wire, StartAndStopFollowTheRestartProtocol) {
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

TEST_F(Imx462Wire, GainCodesStayInTheRegistersRangeAboveTheSwitch) {
    struct Case {
        uint16_t pid;
        unsigned gain;
        const char* mode;  // 0x3009, with the 12-bit readout bit of a 16-bit frame
        const char* code;  // 0x3014
    };
    const Case cases[] = {
        {0x4620, 0, "sen 3009=1", "sen 3014=0"},     {0x4620, 79, "sen 3009=1", "sen 3014=1A"},
        {0x4620, 80, "sen 3009=11", "sen 3014=0"},    // the switch: counted from it
        {0x4620, 800, "sen 3009=11", "sen 3014=F0"},  // the top: 240
        {0x2901, 59, "sen 3009=1", "sen 3014=13"},   {0x2901, 60, "sen 3009=11", "sen 3014=0"},
        {0x2901, 780, "sen 3009=11", "sen 3014=F0"},
    };
    uint16_t pid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pid << " gain " << c.gain);
        if (c.pid != pid) open(pid = c.pid);
        setGeometry(256, 128, 1, true);
        cam->isHighBitDepth = true;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(sent(), held({c.mode, c.code}));
    }
}

TEST_F(Imx462Wire, OffsetInStepsOfTheReadoutDepth) {
    setGeometry(256, 128, 1, true);
    EXPECT_TRUE(cam->CamOffSet(500));
    setGeometry(256, 128, 1, false);
    EXPECT_TRUE(cam->CamOffSet(500));
    EXPECT_EQ(sent(), held({"sen 300A=[F4 01]"}) + held({"sen 300A=[7D 00]"}));
}

TEST_F(Imx462Wire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong, trigger;
        uint32_t shutter, frameLines;
        uint8_t mode;  // FPGA register 3
    };
    // The full frame, 8-bit: 132 line periods of 6.6 µs, 1115 lines at least.
    const Case cases[] = {
        {"short", 1000, false, false, 962, 1115, 0},
        {"just short of a second", 999999, false, false, 1, 151517, 0},
        {"one second: long", 1000000, true, false, 1, 1115, 1},
        {"long", 2000000, true, false, 1, 1115, 1},
        {"triggered: the FPGA times it with the shutter", 1000, false, true, 962, 1115, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(1944, 1096, 1, false);
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        cam->triggerModeOn = c.trigger;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        char shutter[48];
        std::snprintf(shutter, sizeof shutter, "sen 3020=[%02X %02X %02X]", c.shutter & 0xFF,
                      (c.shutter >> 8) & 0xFF, c.shutter >> 16);
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 3), held({shutter}));
        EXPECT_EQ(fpgaLE(model(), 20, 2), 132u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
        EXPECT_EQ(fpgaLE(model(), 32, 4), uint32_t(float(c.exposure) / 6.4f));
    }
}

TEST_F(Imx462Wire, WindowAndStart) {
    struct Case {
        uint8_t bin;
        int32_t startX, startY;
        uint32_t sensorX, sensorY;
    };
    const Case cases[] = {
        {1, 10, 7, 8, 7},  // steps of 4
        {2, 9, 3, 16, 6},
        {3, 5, 2, 12, 6},  // steps of 12
        {4, 3, 1, 8, 4},   // steps of 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bin));
        setGeometry(100, 50, c.bin, false);
        cam->startX = c.startX;
        cam->startY = c.startY;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        EXPECT_EQ(cam->sensorStartY, c.sensorY);
        EXPECT_EQ(cam->hwStartX, c.sensorX / c.bin);
        EXPECT_EQ(sensor16(model(), 0x3040), c.sensorX);
        EXPECT_EQ(sensor16(model(), 0x303C), c.sensorY);
        EXPECT_EQ(sensor16(model(), 0x3042), 100u * c.bin);
        EXPECT_EQ(sensor16(model(), 0x303E), 50u * c.bin);
        EXPECT_EQ(fpgaLE(model(), 12, 2), 100u * c.bin);
        EXPECT_EQ(model().fpgaRegister(4) & 0x0F, c.bin - 1);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx462Wire, ReadoutDepthSetsItsRegistersAndKeepsTheConversionGain) {
    setGeometry(256, 128, 1, false);
    EXPECT_TRUE(cam->CamGainSet(100));  // high conversion gain on
    EXPECT_TRUE(cam->CamResolutionSet());
    EXPECT_EQ(model().sensorRegister(0x3046), 0xF0);
    EXPECT_EQ(model().sensorRegister(0x3005), 0);
    EXPECT_EQ(model().sensorRegister(0x31EC), 0x37);
    EXPECT_EQ(model().sensorRegister(0x3009), 0x10);
    EXPECT_EQ(model().fpgaRegister(2), 0x00);
    setGeometry(256, 128, 1, true);
    EXPECT_TRUE(cam->CamResolutionSet());
    EXPECT_EQ(model().sensorRegister(0x3046), 0xF1);
    EXPECT_EQ(model().sensorRegister(0x3005), 1);
    EXPECT_EQ(model().sensorRegister(0x31EC), 0x0E);
    EXPECT_EQ(model().sensorRegister(0x3009), 0x11);
    EXPECT_EQ(model().fpgaRegister(2), 0x81);
}

TEST_F(Imx462Wire, LowPowerIsTheFpgasAlone) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=6"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=0"}));
    EXPECT_TRUE(cam->CamLongExpFinishOpt()) << "no link recovery";
}

TEST_F(Imx462Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {287, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), 28.7f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
