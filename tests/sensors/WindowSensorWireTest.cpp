// What the IMX664 and IMX678 drivers send: register writes inside the sensor's hold,
// FPGA requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSCameraFactory.h"
#include "VRSWindowSensor.h"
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

std::string hex16(const char* reg, unsigned v) {
    char t[40];
    std::snprintf(t, sizeof t, "sen %s=[%02X %02X]", reg, v & 0xFF, v >> 8);
    return t;
}

class WindowSensorWire : public testing::Test {
  protected:
    void SetUp() override { open(0x6780); }
    void TearDown() override {
        cam = nullptr;
        created.reset();
    }

    void open(uint16_t pid) {
        cam = nullptr;
        created.reset();
        if (plugged) rig.unplug(*plugged);
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        created = VRSCameraFactory::Create(0, pid);
        cam = dynamic_cast<VRSWindowSensor*>(created.get());
        ASSERT_NE(cam, nullptr);
        ASSERT_TRUE(cam->OpenCamera());
        model().clearTraffic();
    }
    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return tokensWithoutHold(model()); }
    void setGeometry(uint32_t w, uint32_t h, uint8_t soft, uint8_t hard, bool wide) {
        cam->imgWidth = w;
        cam->imgHeight = h;
        cam->softBin = soft;
        cam->hardBin = hard;
        cam->bin = uint8_t(soft * hard);
        cam->is16Bit = wide;
    }

    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    std::unique_ptr<VRSCamera> created;
    VRSWindowSensor* cam = nullptr;
};

TEST_F(WindowSensorWire, InitProgramsTheSensorThenStopsAndResetsTheFpga) {
    struct Case {
        uint16_t pid;
        size_t rows;
        const char* last;
        const char* colour;
    };
    for (const Case& c :
         {Case{0x6640, 129, "sen 3764=A0", "fpga 25=1"}, Case{0x6781, 358, "sen 3D54=10", "fpga 25=0"}}) {
        SCOPED_TRACE(c.pid);
        open(c.pid);
        EXPECT_TRUE(cam->CamInit());
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 2 + c.rows + kStop.size() + 2);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 2), (Tokens{"fpga 0=4", "fpga 0=0"}));
        EXPECT_EQ(t[2], "sen 3458=0");
        EXPECT_EQ(t[1 + c.rows], c.last);
        EXPECT_EQ(Tokens(t.begin() + 2 + long(c.rows), t.end()), (kStop + Tokens{"fpga 0=1", c.colour}));
        EXPECT_FALSE(cam->needRestart);
    }
}

TEST_F(WindowSensorWire, StartAndStopFollowTheRestartProtocol) {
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

TEST_F(WindowSensorWire, GainCodesAboveAndBelowTheSwitch) {
    struct Case {
        uint16_t pid;
        unsigned gain;
        unsigned hcg, code;
    };
    const Case cases[] = {
        {0x6640, 0, 0, 0},     {0x6640, 179, 0, 59}, {0x6640, 180, 1, 9},  // (g - 153) / 3
        {0x6640, 800, 1, 215}, {0x6780, 109, 0, 36}, {0x6780, 110, 1, 9},  // (g - 83) / 3
        {0x6780, 750, 1, 222},
    };
    uint16_t pid = 0x6780;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pid << " gain " << c.gain);
        if (c.pid != pid) open(pid = c.pid);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(sent(), held({c.hcg ? "sen 3030=1" : "sen 3030=0", hex16("3070", c.code)}));
    }
}

TEST_F(WindowSensorWire, OffsetIsHeld) {
    EXPECT_TRUE(cam->CamOffSet(500));
    EXPECT_EQ(sent(), held({"sen 30DC=[F4 01]"}));
}

TEST_F(WindowSensorWire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong;
        uint32_t shutter, frameLines;
        uint8_t mode;
    };
    // The IMX678's full frame, 8-bit: 145 line periods of 7.25 µs, 2220 lines at least.
    const Case cases[] = {
        {"short", 1000, false, 2879, 3017, 0},
        {"just short of a second", 999999, false, 3, 137934, 0},
        {"one second: long", 1000000, true, 3, 2220, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(3856, 2180, 1, 1, false);
        EXPECT_TRUE(cam->CamResolutionSet());
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        char shutter[48];
        std::snprintf(shutter, sizeof shutter, "sen 3050=[%02X %02X %02X]", c.shutter & 0xFF,
                      (c.shutter >> 8) & 0xFF, c.shutter >> 16);
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 3), held({shutter}));
        EXPECT_EQ(fpgaLE(model(), 20, 2), 145u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
    }
}

TEST_F(WindowSensorWire, ReadoutModeWindowAndCrop) {
    struct Case {
        const char* name;
        uint16_t pid;
        uint8_t hard;
        bool wide;
        uint8_t adcMode;
        uint16_t list0;  // 0x3C00, 0 when the class has no list
        uint16_t cropY;
    };
    const Case cases[] = {
        {"IMX664 8-bit", 0x6640, 1, false, 0, 0x0A, 21},
        {"IMX664 16-bit", 0x6640, 1, true, 2, 0x0C, 21},
        {"IMX664 sensor bin 2", 0x6640, 2, true, 0, 0x0A, 11},
        {"IMX678 16-bit", 0x6780, 1, true, 1, 0, 21},
        {"IMX678 sensor bin 2", 0x6780, 2, false, 0, 0, 11},
    };
    uint16_t pid = 0x6780;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pid != pid) open(pid = c.pid);
        setGeometry(150, 50, 1, c.hard, c.wide);
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x3022), c.adcMode);
        EXPECT_EQ(model().sensorRegister(0x3023), c.wide ? 1 : 0);
        EXPECT_EQ(model().sensorRegister(0x301B), c.hard == 2 ? 1 : 0);
        EXPECT_EQ(model().sensorRegister(0x3C00), c.list0);
        EXPECT_EQ(sensor16(model(), 0x303E), (150u * c.hard + 15) / 16 * 16);
        EXPECT_EQ(sensor16(model(), 0x3046), 50u * c.hard);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
        EXPECT_EQ(model().fpgaRegister(2), c.wide ? 0x81 : 0x00);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(WindowSensorWire, StartIsKeptOnTheSensorAndEven) {
    struct Case {
        uint8_t hard;
        int32_t startX, startY;
        uint32_t x, y;
    };
    const Case cases[] = {
        {1, 3700, 2150, 3552, 2080},  // the 304-pixel window ends at the sensor's edge
        {1, 101, 51, 101 & ~1u, 51 & ~1u},
        {2, 101, 51, 202, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startX);
        setGeometry(300, 100, 1, c.hard, false);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->sensorStartX, c.x);
        EXPECT_EQ(cam->sensorStartY, c.y);
        EXPECT_EQ(cam->hwStartX, c.x / c.hard);
        EXPECT_EQ(sensor16(model(), 0x303C), c.x);
        EXPECT_EQ(sensor16(model(), 0x3044), c.y);
    }
}

TEST_F(WindowSensorWire, LowPowerIsTheFpgasAlone) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=6"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=0"}));
}

TEST_F(WindowSensorWire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {123, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), 12.3f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
