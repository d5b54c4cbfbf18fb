// What the IMX585 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx585.h"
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

class Imx585Wire : public testing::Test {
  protected:
    void SetUp() override { open(0x5854, 2); }
    void TearDown() override { cam.reset(); }

    void open(uint16_t pid, uint8_t fpgaVersion) {
        cam.reset();
        if (plugged) rig.unplug(*plugged);
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1), .fpgaVersion = fpgaVersion});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx585>(0, pid);
        ASSERT_TRUE(cam->OpenCamera());
        model().clearTraffic();
    }
    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return tokensWithoutHold(model()); }
    void setGeometry(uint32_t w, uint32_t h, uint8_t soft, uint8_t hard, bool wide, int mode = 0) {
        cam->imgWidth = w;
        cam->imgHeight = h;
        cam->bin = uint8_t(soft * hard);
        cam->softBin = soft;
        cam->hardBin = hard;
        cam->is16Bit = wide;
        cam->sensorModeId = mode;
    }

    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    std::unique_ptr<VRSImx585> cam;
};

TEST_F(Imx585Wire, InitResetsTheFpgaAndTheSensorFirstAndLeavesTheSensorStopped) {
    struct Case {
        uint16_t pid;
        uint8_t fpgaVersion;
        Tokens tail;  // white balance and the HDR merge
    };
    const Case cases[] = {
        {0x5851, 16, {"fpga 25=0"}},
        {0x5850, 17, {"fpga 25=1", "fpga 50=[21 B4]", "fpga 52=[E0 0F]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        open(c.pid, c.fpgaVersion);
        EXPECT_TRUE(cam->CamInit());
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 4u + 218 + 5 + kStop.size() + c.tail.size());
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 4), (Tokens{"fpga 0=1", "fpga 0=4", "fpga 0=0", "stream=0"}));
        EXPECT_EQ(t[4], "sen 3458=0");
        EXPECT_EQ(t[4 + 217], "sen 3A34=3");
        EXPECT_EQ(
            Tokens(t.begin() + 222, t.end()),
            (Tokens{"sen 3014=1", "sen 3040=7", "sen 3015=5", "sen 3018=14", "sen 3081=2"} + kStop + c.tail));
        EXPECT_FALSE(cam->needRestart);
    }
}

TEST(Imx585Closed, InitOnAClosedCameraFailsWithoutTraffic) {
    VirtualRig rig{false};
    RigCamera& plugged = rig.plug({.productId = 0x5850, .serial = serialFor(0x5850, 1)});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    VRSImx585 cam(0, 0x5850);
    plugged.model->clearTraffic();
    EXPECT_FALSE(cam.CamInit());
    EXPECT_TRUE(plugged.model->traffic().empty());
}

TEST_F(Imx585Wire, StartAndStopFollowTheRestartProtocol) {
    EXPECT_TRUE(cam->CamStart());
    EXPECT_TRUE(cam->CamStop());
    EXPECT_EQ(sent(), kStart + kStop);

    // A stalled request fails the start part-way; the next start stops first.
    model().clearTraffic();
    model().stall(0xB0);
    EXPECT_FALSE(cam->CamStart());
    EXPECT_EQ(sent(), (Tokens{"stream=1", "sen 3000=0 !"}));
    EXPECT_TRUE(cam->needRestart);
    model().clearTraffic();
    EXPECT_FALSE(cam->CamStart()) << "its stop fails too";
    EXPECT_EQ(sent(), (Tokens{"fpga 0=0", "sen 3000=1 !"}));
    model().stall(0xB0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStop + kStart);
    EXPECT_FALSE(cam->needRestart);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStart);
}

TEST_F(Imx585Wire, GainCodesConversionGainAndFineStage) {
    struct Case {
        unsigned gain;
        bool hdr;
        uint16_t code;
        uint8_t hcg, fine;
    };
    const Case cases[] = {
        {0, false, 0, 0, 0xA6},                             // the fine stage at its lowest: 19 steps
        {45, false, 0, 0, 0x80},                            // the fine stage's top
        {46, false, 0, 0, 0x80},                            // the analog stage from here
        {209, false, 54, 0, 0x80},                          // (g - 45) / 3
        {210, false, 4, 1, 0x80},                           // high conversion gain: (g - 198) / 3
        {750, false, 184, 1, 0x80}, {0, true, 0, 0, 0xB6},  // HDR: 27 steps, no HCG
        {72, true, 0, 0, 0x80},     {73, true, 0, 0, 0x80}, {500, true, 142, 0, 0x80},  // (g - 72) / 3
        {750, true, 142, 0, 0x80},                                                      // capped at 50 dB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gain << (c.hdr ? " HDR" : ""));
        setGeometry(256, 128, 1, 1, c.hdr, c.hdr ? 2 : 0);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        char code[32];
        std::snprintf(code, sizeof code, "sen 306C=[%02X %02X]", c.code & 0xFF, c.code >> 8);
        char fine[16], hcg[16];
        std::snprintf(fine, sizeof fine, "sen 423D=%X", c.fine);
        std::snprintf(hcg, sizeof hcg, "sen 3030=%X", c.hcg);
        EXPECT_EQ(sent(), (Tokens{fine, hcg} + held({code})));
    }
}

TEST_F(Imx585Wire, OffsetIsHeldAndInHdrAlsoSetsTheMergedBlackLevel) {
    setGeometry(256, 128, 1, 1, true, 0);
    EXPECT_TRUE(cam->CamOffSet(20));
    EXPECT_EQ(sent(), held({"sen 30DC=[14 00]"}));
    model().clearTraffic();
    setGeometry(256, 128, 1, 1, true, 2);
    EXPECT_TRUE(cam->CamOffSet(250));
    EXPECT_EQ(sent(), held({"sen 30DC=[FA 00]"}) + Tokens{"fpga 54=[0C 54]"});  // trunc(250 · 86.07)
}

TEST_F(Imx585Wire, ExposureProgramsTheHeldShutterAndTheFpga) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong, trigger;
        uint32_t shutter, frameLines;
        uint8_t mode;  // FPGA register 3
    };
    // The full frame, 8-bit: 145 line periods of 7.25 µs, 2220 lines at least.
    const Case cases[] = {
        {"short", 10000, false, false, 1640, 3018, 0},
        {"just short of a second", 999999, false, false, 8, 137938, 0},
        {"one second: long", 1000000, true, false, 8, 2220, 1},
        {"long", 2000000, true, false, 8, 2220, 1},
        {"short, triggered: the FPGA times it with the shutter", 10000, false, true, 1640, 3018, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(3856, 2180, 1, 1, false);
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
        EXPECT_EQ(t[3], "fpga 40=[18 00]");
        EXPECT_EQ(fpgaLE(model(), 20, 2), 145u);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
        EXPECT_EQ(fpgaLE(model(), 32, 4), uint32_t(float(c.exposure) / 6.4f));
        EXPECT_EQ(cam->frameReadoutTime, 16095u);
    }
}

TEST_F(Imx585Wire, ResolutionProgramsReadoutModeWindowCropAndFpgaSize) {
    struct Case {
        const char* name;
        uint32_t width, height;
        uint8_t soft, hard;
        bool wide;
        int mode;
        uint8_t hdrMode, adcMode, binMode;  // 0x301A, 0x3022, 0x301B
        uint16_t sensorWidth, sensorHeight, cropY;
        uint8_t format;
        uint32_t fpgaHeight;
        uint8_t merge;
    };
    // clang-format off
    const Case cases[] = {
        {"8-bit", 300, 100, 1, 1, false, 0, 0x00, 0x00, 0, 304, 100, 21, 0x00, 100, 0},
        {"16-bit", 300, 100, 1, 1, true, 0, 0x00, 0x02, 0, 304, 100, 21, 0x81, 100, 0},
        {"sensor bin 2, 8-bit", 150, 50, 1, 2, false, 0, 0x00, 0x00, 1, 304, 100, 11, 0x01, 50, 0},
        {"soft bin 2 on sensor bin 2", 75, 25, 2, 2, true, 0, 0x00, 0x00, 1, 304, 100, 11, 0x81, 50, 0},
        {"HDR", 300, 100, 1, 1, true, 2, 0x10, 0x02, 0, 304, 100, 42, 0x81, 200, 1},
        {"HDR, sensor bin 2", 150, 50, 1, 2, true, 2, 0x10, 0x00, 1, 304, 100, 22, 0x81, 100, 1},
        {"mode 2, 8-bit: no HDR", 300, 100, 1, 1, false, 2, 0x00, 0x00, 0, 304, 100, 21, 0x00, 100, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(c.width, c.height, c.soft, c.hard, c.wide, c.mode);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x301A), c.hdrMode);
        EXPECT_EQ(model().sensorRegister(0x3022), c.adcMode);
        EXPECT_EQ(model().sensorRegister(0x301B), c.binMode);
        EXPECT_EQ(model().sensorRegister(0x30D5), c.hard == 2 ? 2 : 4);
        EXPECT_EQ(sensor16(model(), 0x303E), c.sensorWidth) << "rounded up to 16";
        EXPECT_EQ(sensor16(model(), 0x3046), c.sensorHeight);
        EXPECT_EQ(fpgaLE(model(), 8, 2), 0u);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(fpgaLE(model(), 14, 2), c.fpgaHeight);
        EXPECT_EQ(model().fpgaRegister(56), c.merge);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
        // Gain and offset follow, since HDR programs both differently.
        const Tokens offset = held({"sen 30DC=[00 00]"}) + (c.merge ? Tokens{"fpga 54=[00 00]"} : Tokens{});
        const Tokens t = sent();
        EXPECT_EQ(Tokens(t.end() - long(offset.size()), t.end()), offset) << "the offset last";
    }
}

TEST_F(Imx585Wire, StartPositionIsTheSensorWindowAsAsked) {
    for (const uint8_t hard : {1, 2}) {
        SCOPED_TRACE(int(hard));
        setGeometry(100, 50, 2, hard, false);
        cam->startX = 333;
        cam->startY = 111;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamStartPosSet());
        const uint32_t b = 2u * hard;
        EXPECT_EQ(cam->sensorStartX, 333 * b);
        EXPECT_EQ(cam->sensorStartY, 111 * b);
        EXPECT_EQ(cam->hwStartX, 333u);
        EXPECT_EQ(cam->hwStartY, 111u);
        EXPECT_EQ(sensor16(model(), 0x303C), 333 * b);
        EXPECT_EQ(sensor16(model(), 0x3044), 111 * b);
        EXPECT_EQ(sent().front(), "sen 3001=1");
        EXPECT_EQ(sent().back(), "sen 3001=0");
    }
}

TEST_F(Imx585Wire, LowPowerIsTheFpgasAlone) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=6"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "fpga 6=0"}));
    model().stall(0xC0);
    EXPECT_FALSE(cam->CamLowPowerSet(true));
    EXPECT_TRUE(cam->CamLongExpFinishOpt()) << "no link recovery";
}

TEST_F(Imx585Wire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {-153, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -15.3f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

}  // namespace
}  // namespace vrs::test
