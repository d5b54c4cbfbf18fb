// What the IMX455 driver sends: register writes, FPGA requests and their order,
// through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSImx455.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using Tokens = std::vector<std::string>;

// One token per request, in the order sent. A trailing " !" marks a request that failed, and
// "fpga?" marks a read. Sensor addresses and values are in hexadecimal.
const Tokens kStopSequence = {"fpga 0=0", "sen 019E=5", "sen 0000=5", "stream=0"};
const Tokens kStartSequence = {"stream=1", "sen 0000=4", "sen 019E=1", "fpga 0=10"};

// Takes the left side by value, so joining the shared sequences leaves the constants unchanged.
Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each test gets a virtual camera of its own, already opened and with its recorded traffic
// cleared, so sent() starts with the first request the test causes. Tests call one driver method,
// then compare either the token list, which pins order and count, or the model's registers, which
// pin only the final state.
class Imx455Wire : public testing::Test {
  protected:
    void SetUp() override {
        // The device has to be on the bus before the camera object is made, since that object is
        // opened by its position, 0.
        plugged = &rig.plug({.productId = 0x4555, .serial = serialFor(0x4555, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSImx455>(0, 0x4555);
        ASSERT_TRUE(cam->OpenCamera());
        model().clearTraffic();
    }
    // Destroys the camera while the rig is still there to receive its shutdown requests. After a
    // test that has already reset it, this does nothing.
    void TearDown() override { cam.reset(); }

    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return tokensWithoutHold(model()); }
    // Only stores the fields. Nothing is sent until a Cam... method programs them.
    void setGeometry(uint32_t w, uint32_t h, uint8_t bin, uint8_t soft, uint8_t hard) {
        cam->imgWidth = w;
        cam->imgHeight = h;
        cam->bin = bin;
        cam->softBin = soft;
        cam->hardBin = hard;
    }

    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    std::unique_ptr<VRSImx455> cam;
};

TEST_F(Imx455Wire, InitResetsAndProgramsTheSensorAndLeavesItStopped) {
    EXPECT_TRUE(cam->CamInit());
    const Tokens t = sent();
    // 4 reset writes, 34 table writes, 1 more, the 4 of the stop sequence and 2 FPGA writes make
    // 45. This has to be an ASSERT, because the indexes and iterators below rely on the size.
    ASSERT_EQ(t.size(), 4u + 34 + 1 + kStopSequence.size() + 2);
    EXPECT_EQ(Tokens(t.begin(), t.begin() + 4), (Tokens{"fpga 0=4", "fpga 0=0", "sen 019E=1", "sen 0000=4"}));
    // The table occupies tokens 4 to 37. Only its first and last entries are pinned, so a change
    // in the middle goes unnoticed here unless it alters the count.
    EXPECT_EQ(t[4], "sen 0002=10");
    EXPECT_EQ(t[4 + 33], "sen 0A88=3");
    const Tokens tail = Tokens{"sen 0005=1"} + kStopSequence + Tokens{"fpga 0=1", "fpga 25=0"};
    EXPECT_EQ(Tokens(t.begin() + 38, t.end()), tail);
}

TEST(Imx455Closed, InitOnAClosedCameraFailsWithoutTraffic) {
    VirtualRig rig{false};
    RigCamera& plugged = rig.plug({.productId = 0x4555, .serial = serialFor(0x4555, 1)});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    VRSImx455 cam(0, 0x4555);
    // Drops whatever construction caused, so that the empty check below concerns CamInit alone.
    plugged.model->clearTraffic();
    EXPECT_FALSE(cam.CamInit());
    EXPECT_TRUE(plugged.model->traffic().empty());
}

TEST_F(Imx455Wire, StartAndStopRunTheirSequences) {
    EXPECT_TRUE(cam->CamStart());
    EXPECT_TRUE(cam->CamStop());
    EXPECT_EQ(sent(), kStartSequence + kStopSequence);
    EXPECT_FALSE(cam->needRestart);
}

// A failed start leaves needRestart set, and the next start then runs the whole stop sequence
// first. The third start shows that a success clears the flag again: it sends the start sequence
// alone.
TEST_F(Imx455Wire, AFailedStartMakesTheNextStartStopFirst) {
    model().stall(0xA0);  // the stream switch
    EXPECT_FALSE(cam->CamStart());
    EXPECT_EQ(sent(), Tokens{"stream=1 !"});
    EXPECT_TRUE(cam->needRestart);

    model().stall(0xA0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStopSequence + kStartSequence);

    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStartSequence);
}

TEST_F(Imx455Wire, AStartWhoseStopFailsSendsNoStart) {
    // The stream switch and the sensor writes still succeed, so the start gets as far as its last
    // step and leaves the camera half started.
    model().stall(0xC0);  // single FPGA writes: the final FPGA start fails
    EXPECT_FALSE(cam->CamStart());
    EXPECT_EQ(sent(), (Tokens{"stream=1", "sen 0000=4", "sen 019E=1", "fpga 0=10 !"}));

    model().clearTraffic();
    EXPECT_FALSE(cam->CamStart());  // its stop fails at once
    // The stop sequence begins with an FPGA write, so it fails on its first request. No start
    // token may follow, and the flag has to stay set for the next attempt.
    EXPECT_EQ(sent(), Tokens{"fpga 0=0 !"});
    EXPECT_TRUE(cam->needRestart);

    model().stall(0xC0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStopSequence + kStartSequence);
}

// The FPGA write succeeds and the first sensor write fails, so the last two stop steps are never
// sent. The next start repeats the stop from its beginning, not from the step that failed.
TEST_F(Imx455Wire, AFailedStopStopsAtTheFailureAndIsRepeatedByTheNextStart) {
    model().stall(0xB0);
    EXPECT_FALSE(cam->CamStop());
    EXPECT_EQ(sent(), (Tokens{"fpga 0=0", "sen 019E=5 !"}));
    model().stall(0xB0, false);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), kStopSequence + kStartSequence);
}

// The expected registers for one gain: mode is 0x002D, range 0x067F, tune0 0x03A4, tune1 both
// 0x03A5 and 0x03A6, and code the 16-bit value held at 0x002E and again at 0x0030.
struct GainCase {
    unsigned gain;
    uint16_t mode, range;
    uint8_t tune0, tune1;
    uint16_t code;
};

// The gain is split into bands, and g' is the part left to the analog code: gain + 30 below 5,
// then gain - 5, gain - 30 from 30 and gain - 125 from 125. The codes in the table equal 4095 × (1
// - 10^(-g'/200)) rounded down, so g' = 60 gives 2042. Mode gains 4 once g' reaches 60, and the
// tune values change at g' = 180. Pairs such as 4 and 5 or 124 and 125 sit on either side of a
// switch.
TEST_F(Imx455Wire, GainPicksRangeConversionGainAndAnalogCode) {
    const GainCase cases[] = {
        {0, 0, 0x22, 0x11, 0x11, 1195},    // g' = 30
        {4, 0, 0x22, 0x11, 0x11, 1326},    // g' = 34
        {5, 0, 0x11, 0x11, 0x11, 0},       // g' = 0
        {29, 0, 0x11, 0x11, 0x11, 988},    // g' = 24
        {30, 0, 0x00, 0x11, 0x11, 0},      // low conversion gain from here
        {89, 0, 0x00, 0x11, 0x11, 2018},   // g' = 59
        {90, 4, 0x00, 0x11, 0x11, 2042},   // g' = 60
        {124, 4, 0x00, 0x11, 0x11, 2707},  // g' = 94
        {125, 1, 0x00, 0x11, 0x11, 0},     // high conversion gain, g' = 0
        {185, 5, 0x00, 0x11, 0x11, 2042},  // g' = 60
        {304, 5, 0x00, 0x11, 0x11, 3573},  // g' = 179
        {305, 5, 0x00, 0x23, 0x2D, 3579},  // g' = 180
        {550, 5, 0x00, 0x23, 0x2D, 4064},  // g' = 425
    };
    // The cases share one camera, so a register that a gain fails to rewrite would show the value
    // of the case before.
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.gain);
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(model().sensorRegister(0x002D), c.mode);
        EXPECT_EQ(model().sensorRegister(0x067F), c.range);
        EXPECT_EQ(model().sensorRegister(0x03A4), c.tune0);
        EXPECT_EQ(model().sensorRegister(0x03A5), c.tune1);
        EXPECT_EQ(model().sensorRegister(0x03A6), c.tune1);
        EXPECT_EQ(sensor16(model(), 0x002E), c.code);
        EXPECT_EQ(sensor16(model(), 0x0030), c.code);
    }
}

// The codes go out low byte first: 1195 is 0x04AB, sent as AB 04, and 2707 is 0x0A93. The mode and
// range writes swap places between the two gains, and the test pins both orders, so sending them
// in one fixed order would fail it.
TEST_F(Imx455Wire, GainWritesProtectedRangeAndBothCodeCopiesInOneRequest) {
    EXPECT_TRUE(cam->CamGainSet(0));
    EXPECT_EQ(sent(), (Tokens{"sen 002D=0", "prot 067F=22", "sen 03A4=11", "sen 03A5=11", "sen 03A6=11",
                              "sen 002E=[AB 04 AB 04]"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamGainSet(124));
    EXPECT_EQ(sent(), (Tokens{"prot 067F=0", "sen 002D=4", "sen 03A4=11", "sen 03A5=11", "sen 03A6=11",
                              "sen 002E=[93 0A 93 0A]"}));
}

// 20 × 8 = 160 is 0x00A0 and 2000 × 8 = 16000 is 0x3E80, each sent low byte first and twice in a
// single request.
TEST_F(Imx455Wire, OffsetIsEightTimesInTwoCopies) {
    EXPECT_TRUE(cam->CamOffSet(20));
    EXPECT_TRUE(cam->CamOffSet(2000));
    EXPECT_EQ(sent(), (Tokens{"sen 0040=[A0 00 A0 00]", "sen 0040=[80 3E 80 3E]"}));
}

// Unlike CamStart and CamStop, which return false at the first failed request, these setters
// return true regardless, so their result can't be used to detect a lost camera.
TEST_F(Imx455Wire, SettersReportSuccessEvenWhenAWriteFails) {
    // A lost camera shows up in the frame thread; programming itself does not fail.
    model().stall(0xB1);
    EXPECT_TRUE(cam->CamOffSet(20));
    EXPECT_TRUE(cam->CamGainSet(0));
}

// The sensor position is the start times the total bin, rounded down to a step in X only. The
// hardware X is that result divided by the bin again: start 9 at bin 2 gives 18, rounded to 16,
// and hardware X 8.
struct StartCase {
    uint8_t bin, hardBin;
    int32_t startX, startY;
    uint32_t sensorX, hwX, sensorY;
    // The window register counts in units of 16 pixels, so sensor X 96 is written as 6. It is
    // signed to leave room for the -1 marker.
    int hStart;  // -1: no horizontal window written
    // At hard bin 1 and 2 the vertical start is 25 plus the sensor Y: 20 gives 45. Hard bin 3 has
    // a different base, 15 giving 42.
    uint16_t vStart, cropX, cropY;
};

TEST_F(Imx455Wire, StartPositionRoundsTheSensorWindow) {
    // bin, hard bin, start; sensor and hardware X, sensor Y, 0x00A6, 0x0006, FPGA crop.
    // clang-format off
    const StartCase cases[] = {
        {1, 1, 10, 7, 0, 0, 7, 0, 32, 24, 34},      // rounded down to 16
        {1, 1, 100, 0, 96, 96, 0, 6, 25, 24, 34},
        {2, 1, 9, 3, 16, 8, 6, 1, 31, 24, 34},      // software bin 2
        {3, 1, 20, 1, 48, 16, 3, 3, 28, 24, 34},    // steps of 48 at bin 3
        {2, 2, 25, 10, 48, 24, 20, 3, 45, 12, 14},  // sensor bin 2
        {3, 3, 10, 5, 30, 10, 15, -1, 42, 18, 10},  // sensor bin 3: the FPGA crops
    };
    // clang-format on
    for (const StartCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "bin " << int(c.bin) << " hard " << int(c.hardBin) << " x " << c.startX);
        // Needed for each case, because the search for a horizontal write below must not find one
        // from an earlier case.
        model().clearTraffic();
        cam->bin = c.bin;
        cam->hardBin = c.hardBin;
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        EXPECT_EQ(cam->hwStartX, c.hwX);
        EXPECT_EQ(cam->sensorStartY, c.sensorY);
        // Y is not rounded, so the hardware position is the requested one.
        EXPECT_EQ(cam->hwStartY, uint32_t(c.startY));
        EXPECT_EQ(sensor16(model(), 0x0006), c.vStart);
        bool wroteH = false;
        // The register keeps its value from the previous case, so reading it back could not show
        // that nothing was written. Only the traffic can. A find at position 0 tests for the
        // prefix.
        for (const auto& t : sent()) wroteH = wroteH || t.rfind("sen 00A6=", 0) == 0;
        EXPECT_EQ(wroteH, c.hStart >= 0);
        if (c.hStart >= 0) {
            EXPECT_EQ(sensor16(model(), 0x00A6), c.hStart);
        }
        EXPECT_EQ(fpgaLE(model(), 8, 2), c.cropX);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
    }
}

// The sensor window is wider than the image the FPGA passes on. At bin 1 it is 9600 against 9576,
// the difference being the 24 columns of the FPGA crop; at sensor bin 2 it is 4800 against 4788,
// with a crop of 12.
struct ResolutionCase {
    const char* name;
    uint32_t width, height;
    uint8_t softBin, hardBin;
    bool is16Bit;
    int mode;
    uint16_t vSize, hSize, readout, lineMode, columnMode, adcMode;
    uint16_t modeFirst, modeLast, adcFirst, adcSecond;
    uint8_t format, outMode;
    // Software binning comes after the FPGA, so this is the output size times the soft bin: 4788 ×
    // 2 = 9576. Sensor binning has already shrunk the image, and the size stays 4788.
    uint32_t fpgaWidth, fpgaHeight;
};

TEST_F(Imx455Wire, ResolutionProgramsWindowReadoutModeAndFpgaSize) {
    // Name, output size, soft bin, hard bin, 16-bit, mode; then 0x0008, 0x018C, 0x0001, 0x0028,
    // 0x00A5, 0x0187, first and last mode-table value, first two ADC values, FPGA
    // format and output-mode registers, FPGA image size.
    // clang-format off
    const ResolutionCase cases[] = {
        {"bin 1, 8-bit", 9576, 6388, 1, 1, false, 0,
         6388, 9600, 0x80, 10, 1, 4, 0x61, 0x05, 0x00, 0x02, 0x01, 0x00, 9576, 6388},
        {"bin 1, 8-bit, low noise", 9576, 6388, 1, 1, false, 1,
         6388, 9600, 0x81, 10, 1, 4, 0x61, 0x05, 0x00, 0x02, 0x01, 0x00, 9576, 6388},
        {"bin 1, 16-bit, low noise", 9576, 6388, 1, 1, true, 1,
         6388, 9600, 0x01, 10, 1, 4, 0x61, 0x05, 0x30, 0x00, 0x83, 0x00, 9576, 6388},
        {"software bin 2", 4788, 3194, 2, 1, false, 0,
         6388, 9600, 0x80, 10, 1, 4, 0x61, 0x05, 0x00, 0x02, 0x01, 0x01, 9576, 6388},
        {"sensor bin 2", 4788, 3194, 1, 2, true, 0,
         3196, 4800, 0x86, 4, 1, 4, 0x61, 0x05, 0x00, 0x02, 0x81, 0x00, 4788, 3194},
        {"sensor bin 3", 3192, 2129, 1, 3, false, 0,
         2131, 3216, 0x89, 4, 0, 0, 0x82, 0x11, 0x00, 0x02, 0x01, 0x00, 3192, 2129},
    };
    // clang-format on
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The total bin has to be the product of the two, as the driver holds all three in
        // separate fields.
        setGeometry(c.width, c.height, uint8_t(c.softBin * c.hardBin), c.softBin, c.hardBin);
        cam->is16Bit = c.is16Bit;
        cam->sensorModeId = c.mode;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(sensor16(model(), 0x0008), c.vSize);
        EXPECT_EQ(sensor16(model(), 0x018C), c.hSize);
        EXPECT_EQ(model().sensorRegister(0x0001), c.readout);
        EXPECT_EQ(model().sensorRegister(0x0028), c.lineMode);
        EXPECT_EQ(model().sensorRegister(0x00A5), c.columnMode);
        EXPECT_EQ(model().sensorRegister(0x0187), c.adcMode);
        EXPECT_EQ(model().sensorRegister(0x0A80), c.modeFirst);
        EXPECT_EQ(model().sensorRegister(0x0A87), c.modeLast);
        EXPECT_EQ(model().sensorRegister(0x0067), c.adcFirst);
        EXPECT_EQ(model().sensorRegister(0x00A9), c.adcSecond);
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(model().fpgaRegister(4), c.outMode);
        EXPECT_EQ(fpgaLE(model(), 12, 2), c.fpgaWidth);
        EXPECT_EQ(fpgaLE(model(), 14, 2), c.fpgaHeight);
    }
}

// Runs a long exposure and then a short one on the same camera, so the second half also proves
// that the FPGA timer mode is switched off again.
TEST_F(Imx455Wire, ExposureProgramsShutterPacingFrameAndFpgaTimer) {
    setGeometry(9576, 6388, 1, 1, 1);
    cam->isUSB3 = 1;
    cam->usbBwLimit = 100;
    cam->exposure = 2000000;
    cam->isLongExposure = 1;
    EXPECT_TRUE(cam->CamExpTimeSet());
    // The sensor shutter sits at its minimum, because the 2 s are timed by the FPGA: 2000000 / 6.4
    // = 312500 ticks.
    EXPECT_EQ(sensor16(model(), 0x0016), 2);
    EXPECT_EQ(fpgaLE(model(), 40, 2), 24u);      // GPIF pacing
    EXPECT_EQ(fpgaLE(model(), 20, 2), 360u);     // line periods
    EXPECT_EQ(fpgaLE(model(), 22, 3), 6440u);    // frame lines
    EXPECT_EQ(model().fpgaRegister(3), 1);       // the FPGA times the exposure
    EXPECT_EQ(fpgaLE(model(), 32, 4), 312500u);  // 6.4 µs ticks
    EXPECT_EQ(cam->frameReadoutTime, 115920u);
    EXPECT_NEAR(cam->framePeriod, 159213.5, 1.0);
    EXPECT_FLOAT_EQ(cam->frameTransferPace, 365000);

    model().clearTraffic();
    cam->exposure = 10000;
    cam->isLongExposure = 0;
    EXPECT_TRUE(cam->CamExpTimeSet());
    EXPECT_EQ(sensor16(model(), 0x0016), 4144);
    EXPECT_EQ(fpgaLE(model(), 22, 3), 8845u);
    EXPECT_EQ(model().fpgaRegister(3), 0);
    const Tokens t = sent();
    ASSERT_EQ(t.size(), 5u);
    // 4144 is 0x1030, low byte first. The shutter goes out before the pacing, the frame and the
    // timer.
    EXPECT_EQ(t[0], "sen 0016=[30 10]");
    EXPECT_EQ(t[1].rfind("fpga 40=", 0), 0u);
    // Line periods and frame lines share this request: register 22 has no token of its own.
    EXPECT_EQ(t[2].rfind("fpga 20=", 0), 0u);
    EXPECT_EQ(t[3], "fpga 3=0");
    EXPECT_EQ(t[4].rfind("fpga 32=", 0), 0u);
}

// Entering stops the sensor first and then sets FPGA register 6 in two steps, 2 and 6. Leaving
// goes back through 2, wakes the sensor, and only then writes 0 and 8.
TEST_F(Imx455Wire, LowPowerSequences) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"sen 019E=5", "fpga 6=2", "fpga 6=6"}));
    model().clearTraffic();
    EXPECT_TRUE(cam->CamLowPowerSet(false));
    EXPECT_EQ(sent(), (Tokens{"fpga 6=2", "sen 019E=1", "fpga 6=0", "fpga 6=8"}));
}

TEST_F(Imx455Wire, LowPowerStopsAtTheFirstFailure) {
    model().stall(0xB0);
    EXPECT_FALSE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), Tokens{"sen 019E=5 !"});
    model().clearTraffic();
    EXPECT_FALSE(cam->CamLowPowerSet(false));
    // Leaving begins with 0 here, not the 2 of the test above: entering failed at its sensor
    // write, so register 6 was never raised and there is nothing to step down from.
    EXPECT_EQ(sent(), (Tokens{"fpga 6=0", "sen 019E=1 !"}));
}

TEST_F(Imx455Wire, LongExposureFinishReturnsOnceTheLinkIsUp) {
    EXPECT_TRUE(cam->CamLongExpFinishOpt());
    EXPECT_EQ(sent(), Tokens{"fpga? 42"}) << "one status read: the link is up, no retry, no reconnect";
}

// A failed read ends the call at once. The single token shows that it is not retried.
TEST_F(Imx455Wire, LongExposureFinishFailsOnAFailedStatusRead) {
    model().stall(0xC2);
    EXPECT_FALSE(cam->CamLongExpFinishOpt());
    EXPECT_EQ(sent(), Tokens{"fpga? 42 !"});
}

TEST_F(Imx455Wire, TemperatureAndHumidityFromTheController) {
    // Tenths of a unit: -105 is -10.5 degrees, 455 is 45.5 % humidity and 201 is 20.1 degrees at
    // the humidity sensor.
    const int16_t readings[] = {-105, 0, 455, 201};
    model().setTemperatures(readings);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -10.5f);
    EXPECT_FLOAT_EQ(cam->humidity, 45.5f);
    EXPECT_FLOAT_EQ(cam->humidityTemp, 20.1f);

    model().stall(0xA8);
    // A failed read replaces the earlier readings with impossible values, -300 degrees and -1 %
    // humidity, so stale ones can't pass for current.
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
    EXPECT_FLOAT_EQ(cam->humidity, -1.0f);
    EXPECT_FLOAT_EQ(cam->humidityTemp, -300.0f);
}

TEST_F(Imx455Wire, DestroyingAnOpenCameraStopsAndPowersTheSensorDown) {
    // The model belongs to the rig, not to the camera, so its traffic can still be read after
    // this.
    cam.reset();
    const Tokens powerDown = {"sen 01A7=1", "sen 01A7=11", "sen 01A7=10"};
    EXPECT_EQ(sent(), kStopSequence + powerDown);
}

TEST_F(Imx455Wire, InitialisesThroughTheCoreAndPowersDownWithItsThreadsRunning) {
    // InitCamera, unlike the CamInit used above, leaves threads running, so the destructor has to
    // end them as well as shut the sensor down.
    ASSERT_TRUE(cam->InitCamera());
    EXPECT_EQ(sensor16(model(), 0x0008), 6388);  // the full frame, programmed by the core
    EXPECT_EQ(sensor16(model(), 0x018C), 9600);
    model().clearTraffic();
    cam.reset();
    // The cooling thread keeps regulating until it is joined, so only the sensor's
    // own requests are compared: they must end with the stop and the power-down.
    Tokens sensorPath;
    // The "=" in "fpga 0=" limits the match to writes of register 0, the only FPGA register in the
    // stop sequence.
    for (const auto& t : sent())
        if (t.rfind("sen", 0) == 0 || t.rfind("stream", 0) == 0 || t.rfind("fpga 0=", 0) == 0)
            sensorPath.push_back(t);
    const Tokens powerDown = {"sen 01A7=1", "sen 01A7=11", "sen 01A7=10"};
    EXPECT_EQ(sensorPath, kStopSequence + powerDown);
}

TEST(Imx455Closed, DestroyingAClosedCameraSendsNothing) {
    VirtualRig rig{false};
    RigCamera& plugged = rig.plug({.productId = 0x4555, .serial = serialFor(0x4555, 1)});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    {
        VRSImx455 cam(0, 0x4555);
        // The camera is destroyed at the end of this scope, so the check after it sees the
        // destructor's traffic and nothing from construction.
        plugged.model->clearTraffic();
    }
    EXPECT_TRUE(plugged.model->traffic().empty());
}

}  // namespace
}  // namespace vrs::test
