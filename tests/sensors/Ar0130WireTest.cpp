// What the AR0130 driver sends: 16-bit register writes (0xB0), reads (0xB2), FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSAr0130.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using Tokens = std::vector<std::string>;

// Takes the left list by value and appends to that copy, so neither operand changes and shared
// constants such as kStop can begin many expected lists.
Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The wire log as tokens, with sensor reads as "sen? REG".
Tokens ar0130Tokens(const sim::VirtualCamera& camera) {
    // Keeps the log's order, so comparing two lists checks the sequence of requests as well as
    // their content.
    Tokens out;
    for (const auto& r : camera.traffic()) {
        std::string t = token(r);
        if (r.setup.bRequest == 0xB2) {
            char b[32];
            std::snprintf(b, sizeof b, "sen? %04X", r.setup.wIndex);
            t = b;
            // A read the camera did not acknowledge ends in " !", the same mark a refused write
            // has, as in "stream=1 !".
            if (r.status != sim::ControlReply::Status::Ack) t += " !";
        }
        // Plain writes of 1 or 0 to FPGA register 1 are dropped, so the expected lists need not
        // name them. The match is on the whole token: another value in that register stays in the
        // list.
        if (t != "fpga 1=1" && t != "fpga 1=0") out.push_back(t);
    }
    return out;
}

const Tokens kStopRequests = {"fpga 0=0", "stream=0", "sen 301A=10C8"};
// Built from kStopRequests, so it must stay below it: constants in one file are initialised in
// order of definition. The single read at the end is the standby poll succeeding at once; the
// polling test takes kStopRequests alone and adds its own polls.
const Tokens kStop = kStopRequests + Tokens{"sen? 303C"};

// A context's six registers in the order the driver writes them, then the line length.
Tokens contextWrites(bool b, uint16_t rowStart, uint16_t colStart, uint16_t rowEnd, uint16_t colEnd,
                     uint16_t frameLines, uint16_t integration, uint16_t lineLength) {
    // Indexed by the flag: false is context A, true is context B. Context B's row start is 308C
    // and its column start 308A, so the addresses do not rise in step with context A's. With b
    // true and rowStart 56 the first token is "sen 308C=38".
    const uint16_t regs[2][6] = {{0x3002, 0x3004, 0x3006, 0x3008, 0x300A, 0x3012},
                                 {0x308C, 0x308A, 0x3090, 0x308E, 0x30AA, 0x3016}};
    const uint16_t values[6] = {rowStart, colStart, rowEnd, colEnd, frameLines, integration};
    Tokens t;
    char s[32];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(s, sizeof s, "sen %04X=%X", regs[b][i], values[i]);
        t.push_back(s);
    }
    // The line length has one register for both contexts, so it is written whichever context was
    // filled.
    std::snprintf(s, sizeof s, "sen 300C=%X", lineLength);
    t.push_back(s);
    return t;
}

// Each test starts with an opened camera and an empty log, calls the driver and compares sent()
// with the expected tokens. The tests set the driver's public fields directly, which sends
// nothing; only the Cam calls produce traffic.
class Ar0130Wire : public testing::Test {
  protected:
    void SetUp() override { plugAndOpen(0x1303); }
    void TearDown() override { cam.reset(); }

    // Needs a rig with no other camera plugged in, because the driver is opened by index 0.
    // Opening has traffic of its own, so the log is cleared last and a test sees only what it
    // caused.
    void plugAndOpen(uint16_t pid) {
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        cam = std::make_unique<VRSAr0130>(0, pid);
        ASSERT_TRUE(cam->OpenCamera());
        model().clearTraffic();
    }
    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return ar0130Tokens(model()); }
    void clear() { model().clearTraffic(); }
    void fullFrame() {
        cam->imgWidth = 1284;
        cam->imgHeight = 964;
        cam->bin = cam->softBin = 1;
        cam->isUSB3 = 1;
        cam->usbBwLimit = 100;
    }

    // Declared before cam, so it is destroyed after it: the driver's destructor still sends a stop
    // and needs the virtual camera to receive it. The plugged pointer refers to the rig's camera
    // and owns nothing.
    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    std::unique_ptr<VRSAr0130> cam;
};

TEST_F(Ar0130Wire, InitResetsProgramsAndStopsTheSensor) {
    struct Case {
        uint16_t pid;
        const char* whiteBalance;
        const char* datapath;
    };
    for (const Case& c :
         {Case{0x1303, "fpga 25=0", "sen 306E=9E00"}, Case{0x1302, "fpga 25=1", "sen 306E=9E10"}}) {
        SCOPED_TRACE(c.pid);
        // SetUp has already opened a 0x1303. The other model needs the driver closed and the first
        // camera unplugged, or two cameras would be counted.
        if (c.pid != 0x1303) {
            cam.reset();
            rig.unplug(*plugged);
            plugAndOpen(c.pid);
        }
        const int16_t readings[] = {215, 0, 0, 0};
        // Readings are in tenths of a degree: 215 is 21.5.
        model().setTemperatures(readings);
        EXPECT_TRUE(cam->CamInit());
        const Tokens t = sent();
        // Reset, 116 program rows of which 3 are pauses, stop, set-up, one reading.
        ASSERT_EQ(t.size(), 3u + 113 + kStop.size() + 6);
        // Three FPGA writes make up the reset; the fourth token is already the first program row.
        EXPECT_EQ(Tokens(t.begin(), t.begin() + 4),
                  (Tokens{"fpga 0=1", "fpga 0=4", "fpga 0=0", "sen 301A=1"}));
        // The tail begins at 3 + 113 = 116: four stop tokens, then the six of the set-up and the
        // reading.
        EXPECT_EQ(Tokens(t.begin() + 116, t.end()),
                  (kStop + Tokens{c.whiteBalance, "fpga 8=[00 00 00 00]", "sen 3014=0", "sen 3018=0",
                                  c.datapath, "temp?"}));
        EXPECT_FALSE(cam->needRestart);
        EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), 21.5f) << "every ring entry holds the first reading";
    }
}

// Does without the fixture, whose SetUp would open the camera.
TEST(Ar0130Closed, InitOnAClosedCameraFailsWithoutTraffic) {
    VirtualRig rig{false};
    RigCamera& plugged = rig.plug({.productId = 0x1303, .serial = serialFor(0x1303, 1)});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    VRSAr0130 cam(0, 0x1303);
    plugged.model->clearTraffic();
    EXPECT_FALSE(cam.CamInit());
    EXPECT_TRUE(plugged.model->traffic().empty());
}

// Against the stop value 10C8, a video start sets 0x0006 in register 301A, while a long exposure
// sets 0x0100 instead. In 30B0, 0x2000 selects context B and 0x4000 the slow clock, so 200000 µs
// gives 7000.
TEST_F(Ar0130Wire, StartAndStopByExposureMode) {
    struct Case {
        const char* name;
        uint64_t exposure;
        bool isLong;
        Tokens start;
    };
    // The start selects the clock from the exposure and streams, or waits for the trigger.
    const Case cases[] = {
        {"video, fast clock", 10000, false, {"stream=1", "fpga 0=10", "sen 30B0=3000", "sen 301A=10CE"}},
        {"video, slow clock", 200000, false, {"stream=1", "fpga 0=10", "sen 30B0=7000", "sen 301A=10CE"}},
        {"long exposure", 2000000, true, {"stream=1", "fpga 0=10", "sen 30B0=7000", "sen 301A=11C8"}},
    };
    fullFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the driver back on context A, so the exposure goes into context B in every case.
        // Without it the contexts would alternate and the second case would start with 5000
        // instead of 7000.
        ASSERT_TRUE(cam->CamInit());
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        ASSERT_TRUE(cam->CamExpTimeSet());  // into context B
        clear();
        EXPECT_TRUE(cam->CamStart());
        EXPECT_EQ(sent(), c.start);
        EXPECT_EQ(cam->longExpStreaming, c.isLong);
        clear();
        EXPECT_TRUE(cam->CamStop());
        EXPECT_EQ(sent(), kStop);
        EXPECT_FALSE(cam->longExpStreaming);
        EXPECT_FALSE(cam->needRestart);
    }
}

// Request 0xA0 carries the stream switch. When it is refused the clock is still selected, but
// neither "fpga 0=10" nor the 301A write follows. needRestart carries the failure over to the next
// start, which sends a whole stop first and then clears the flag.
TEST_F(Ar0130Wire, AFailedStartMakesTheNextStartStopFirst) {
    model().stall(0xA0);
    EXPECT_FALSE(cam->CamStart());
    EXPECT_EQ(sent(), (Tokens{"stream=1 !", "sen 30B0=1000"})) << "no stream control after a failed request";
    EXPECT_TRUE(cam->needRestart);

    model().stall(0xA0, false);
    clear();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), (kStop + Tokens{"stream=1", "fpga 0=10", "sen 30B0=1000", "sen 301A=10CE"}));
    EXPECT_FALSE(cam->needRestart);
}

// Request 0xC0 carries the FPGA writes. The first step of the stop is refused, so the stream and
// sensor steps are not sent, and the next start has to repeat the stop from the beginning.
TEST_F(Ar0130Wire, AFailedStopStopsAtTheFailure) {
    model().stall(0xC0);
    EXPECT_FALSE(cam->CamStop());
    EXPECT_EQ(sent(), Tokens{"fpga 0=0 !"});
    EXPECT_TRUE(cam->needRestart);
    model().stall(0xC0, false);
    clear();
    EXPECT_TRUE(cam->CamStart());
    EXPECT_EQ(sent(), (kStop + Tokens{"stream=1", "fpga 0=10", "sen 30B0=1000", "sen 301A=10CE"}));
}

// Running out of polls is not a failure: CamStop still returns true.
TEST_F(Ar0130Wire, StopPollsTheStandbyFlagAtMostTenTimes) {
    model().stall(0xB2);  // the flag never reads set
    EXPECT_TRUE(cam->CamStop());
    Tokens polls(10, "sen? 303C !");
    EXPECT_EQ(sent(), kStopRequests + polls);
}

// The gain is in 0.1 dB. Column stage n adds n times 0x110 to the switch value, so stage 2 gives
// 0x1220. The fine code counts in 1/32, so 32 is x1.
struct GainCase {
    unsigned gain;
    uint16_t contextSwitch;  // fast clock, context A: 0x1000 plus the column gain
    uint16_t boost;
    uint8_t fine;
};

// The column stage takes the largest of x1, x2, x4 and x8 that fits, the boost takes x1.25 if the
// rest allows it, and the fine code is what remains times 32, cut to a whole number. For 360:
// 63.0957 / 8 / 1.25 = 6.31, times 32 is 201.9, so 201. For 400 the result is 320, which is held
// at 255.
TEST_F(Ar0130Wire, GainSplitsIntoColumnStageBoostAndFineCode) {
    // clang-format off
    const GainCase cases[] = {
        {0, 0x1000, 0xD208, 32},     // x1
        {19, 0x1000, 0xD208, 39},    // x1.2445
        {20, 0x1000, 0xD308, 32},    // x1.2589: the boost
        {60, 0x1000, 0xD308, 51},    // x1.9953
        {61, 0x1110, 0xD208, 32},    // x2.0184: column stage 1
        {80, 0x1110, 0xD308, 32},    // x2.5119
        {130, 0x1220, 0xD208, 35},   // x4.4668: stage 2
        {140, 0x1220, 0xD308, 32},   // x5.0119
        {181, 0x1330, 0xD208, 32},   // x8.0353: stage 3
        {200, 0x1330, 0xD308, 32},   // x10
        {360, 0x1330, 0xD308, 201},  // x63.0957
        {400, 0x1330, 0xD308, 0xFF}, // x100: past the fine range
    };
    // clang-format on
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.gain);
        clear();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        char sw[32], boost[32], fine[32], fineB[32];
        std::snprintf(sw, sizeof sw, "sen 30B0=%X", c.contextSwitch);
        std::snprintf(boost, sizeof boost, "sen 3EE4=%X", c.boost);
        std::snprintf(fine, sizeof fine, "sen 305E=%X", c.fine);
        std::snprintf(fineB, sizeof fineB, "sen 30C4=%X", c.fine);
        // The fine code goes to both contexts' registers, 305E and 30C4. The switch register comes
        // last and is read first, because it also holds the context and clock bits.
        EXPECT_EQ(sent(), (Tokens{boost, fine, fineB, "sen? 30B0", sw}));
    }
}

// The 0x4000 read back survives: 0x5000 with column stage 3 becomes 0x5330.
TEST_F(Ar0130Wire, AChangeWhileStreamingKeepsTheRunningClock) {
    cam->Fx3ImgSenWrite(0x30B0, uint16_t(0x5000));  // started on the slow clock
    clear();
    EXPECT_TRUE(cam->CamGainSet(200));
    EXPECT_EQ(sent().back(), "sen 30B0=5330");
}

TEST_F(Ar0130Wire, OffsetIsThePedestal) {
    EXPECT_TRUE(cam->CamOffSet(20));
    EXPECT_TRUE(cam->CamOffSet(500));
    EXPECT_EQ(sent(), (Tokens{"sen 301E=14", "sen 301E=1F4"})) << "no context switch for the pedestal";
}

// The sensor's array starts 6 rows and 3 columns before the picture, and the ends are inclusive.
// Row start 50 + 6 = 56, row end 56 + 480 - 1 = 535; column start 100 + 3 = 103, column end 742.
// At bin 2, start and size double: column 10 becomes 20, so 23 to 23 + 1280 - 1 = 1302. The timing
// values are 0 because no exposure was set.
TEST_F(Ar0130Wire, WindowChangesAlternateContextsEachSwitchedTo) {
    fullFrame();
    cam->imgWidth = 640;
    cam->imgHeight = 480;
    cam->startX = 100;
    cam->startY = 51;  // odd: the sensor starts on even rows
    EXPECT_TRUE(cam->CamStartPosSet());
    EXPECT_EQ(cam->sensorStartX, 100u);
    EXPECT_EQ(cam->sensorStartY, 50u);
    EXPECT_EQ(cam->hwStartY, 50u);
    EXPECT_EQ(sent(),
              (contextWrites(true, 56, 103, 535, 742, 0, 0, 0) + Tokens{"sen? 30B0", "sen 30B0=3000"}));

    clear();
    cam->bin = 2;
    cam->startX = 10;
    cam->startY = 20;
    EXPECT_TRUE(cam->CamStartPosSet());
    EXPECT_EQ(cam->sensorStartX, 20u);
    EXPECT_EQ(cam->hwStartX, 10u);
    EXPECT_EQ(sent(),
              (contextWrites(false, 46, 23, 1005, 1302, 0, 0, 0) + Tokens{"sen? 30B0", "sen 30B0=1000"}));
}

struct ExposureCase {
    const char* name;
    uint64_t exposure;
    bool isLong;
    uint16_t frameLines, integration;
    uint32_t period;
};

// At 10 ms the frame keeps its minimum of 964 + 30 = 994 lines, more than the 647 integrated. At
// 0.5 s the integration of 8992 lines is longer, so the frame grows to one line more. Both long
// exposures get the same registers and the same period, whatever their length.
TEST_F(Ar0130Wire, ExposureGoesIntoTheIdleContextWithoutFpgaTiming) {
    // clang-format off
    const ExposureCase cases[] = {
        {"10 ms", 10000, false, 994, 647, 15351},
        {"0.5 s, slow clock", 500000, false, 8993, 8992, 500010},
        {"1 s, long", 1000000, true, 7194, 7193, 300000},
        {"2 s, long", 2000000, true, 7194, 7193, 300000},
    };
    // clang-format on
    fullFrame();
    EXPECT_TRUE(cam->CamStartPosSet());
    // The window change above filled and selected context B, so the first exposure goes into A.
    bool contextB = true;
    for (const ExposureCase& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        EXPECT_TRUE(cam->CamExpTimeSet());
        contextB = !contextB;
        char sw[32];
        std::snprintf(sw, sizeof sw, "sen 30B0=%X", contextB ? 0x3000 : 0x1000);
        EXPECT_EQ(sent(), (contextWrites(contextB, 6, 3, 969, 1286, c.frameLines, c.integration, 1390) +
                           Tokens{"sen? 30B0", sw}));
        EXPECT_EQ(cam->frameReadoutTime, c.period);
        EXPECT_FLOAT_EQ(cam->framePeriod, float(c.period));
    }
}

// The fast clock serves up to and including 100000 µs. Setting the exposure leaves bit 14 alone;
// CamStart writes it.
TEST_F(Ar0130Wire, TheSlowClockIsSelectedAtTheNextStart) {
    fullFrame();
    const uint16_t expected[] = {0x3000, 0x7000};  // context B, then bit 14 for the slow clock
    int i = 0;
    for (uint64_t us : {100000ull, 100001ull}) {
        SCOPED_TRACE(us);
        ASSERT_TRUE(cam->CamInit());
        cam->exposure = us;
        ASSERT_TRUE(cam->CamExpTimeSet());
        EXPECT_EQ(model().sensorRegister(0x30B0) & 0x4000, 0) << "not while it runs";
        ASSERT_TRUE(cam->CamStart());
        EXPECT_EQ(model().sensorRegister(0x30B0), expected[i++]);
        ASSERT_TRUE(cam->CamStop());
    }
}

TEST_F(Ar0130Wire, AFailedSwitchReadFailsTheChangeAndWritesNoSwitch) {
    fullFrame();
    model().stall(0xB2);
    EXPECT_FALSE(cam->CamExpTimeSet());
    Tokens t = sent();
    EXPECT_EQ(t.back(), "sen? 30B0 !");
    // Finding the text at position 0 means the token begins with it, so this rejects a switch
    // write with any value. The failed read, "sen? 30B0 !", does not match.
    for (const auto& s : t) EXPECT_NE(s.rfind("sen 30B0=", 0), 0u) << s;

    // A window change before the switch goes into the same idle context, never into
    // the one the sensor reads; the switch then selects it.
    model().stall(0xB2, false);
    clear();
    cam->startX = 200;
    EXPECT_TRUE(cam->CamStartPosSet());
    t = sent();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front(), "sen 308C=6") << "context B again";
    EXPECT_EQ(t.back(), "sen 30B0=3000");
}

TEST_F(Ar0130Wire, DuringALongExposureChangesWaitForTheWake) {
    fullFrame();
    cam->exposure = 2000000;
    cam->isLongExposure = 1;
    ASSERT_TRUE(cam->CamExpTimeSet());
    // Fills the temperature ring before the exposure, so there is a mean to return while the
    // controller may not be asked.
    ASSERT_FLOAT_EQ(cam->CamTemperatureGet(), 25.0f);
    ASSERT_TRUE(cam->CamStart());
    ASSERT_TRUE(cam->longExpStreaming);
    clear();
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), Tokens{"fpga 6=4"}) << "the sensor clock rests";
    clear();
    EXPECT_TRUE(cam->CamGainSet(200));
    EXPECT_TRUE(cam->CamOffSet(30));
    cam->startX = 100;
    EXPECT_TRUE(cam->CamStartPosSet());
    EXPECT_TRUE(sent().empty()) << "nothing reaches the sensor during the exposure";
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), 25.0f) << "the controller is left alone too";
    EXPECT_TRUE(sent().empty());

    EXPECT_TRUE(cam->CamLowPowerSet(false));
    // The clock must run again before the sensor is written. The changes then go out together with
    // one switch: the window into context A, since the exposure uses B, then gain and pedestal.
    // 5330 is context A, the slow clock kept and column stage 3. The temperature is read last.
    const Tokens wake = Tokens{"fpga 6=0"} + contextWrites(false, 6, 103, 969, 1386, 7194, 7193, 1390) +
                        Tokens{"sen 3EE4=D308", "sen 305E=20",   "sen 30C4=20", "sen 301E=1E",
                               "sen? 30B0",     "sen 30B0=5330", "temp?"};
    EXPECT_EQ(sent(), wake);
}

TEST_F(Ar0130Wire, LowPowerOutsideALongExposureLeavesTheSensorClockRunning) {
    EXPECT_TRUE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), Tokens{"fpga 6=0"});
    EXPECT_TRUE(cam->CamLongExpFinishOpt());
}

TEST_F(Ar0130Wire, TemperatureIsTheMeanOfTheLastEightReadings) {
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), 25.0f) << "the first reading fills the ring";
    const int16_t r[] = {330, 0, 0, 0};
    model().setTemperatures(r);
    // Three readings here and one in the next check make the four new ones: (100 + 132) / 8 = 29.
    for (int i = 0; i < 3; ++i) cam->CamTemperatureGet();
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), (4 * 25.0f + 4 * 33.0f) / 8) << "four old, four new";
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), (4 * 25.0f + 4 * 33.0f) / 8) << "a failed read keeps the mean";
}

// A failed reading does not fail CamInit. Until one succeeds the result is -300, and the first
// success fills the whole ring.
TEST_F(Ar0130Wire, TemperatureIsAFailureUntilAReadingSucceeds) {
    model().stall(0xA8);
    ASSERT_TRUE(cam->CamInit());
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
    model().stall(0xA8, false);
    const int16_t r[] = {-123, 0, 0, 0};
    model().setTemperatures(r);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -12.3f) << "no empty slot counts in the mean";
}

// The FPGA gets the size before binning: 642 x 482 at bin 2 is 1284 x 964. Register 4 holds the
// bin less one, and 0x80 in register 2 marks 16-bit output.
TEST_F(Ar0130Wire, ResolutionIsTheFpgaSizeAlone) {
    struct Case {
        uint32_t w, h;
        uint8_t bin;
        bool wide;
        uint8_t format, outMode;
        uint32_t fpgaW, fpgaH;
    };
    for (const Case& c :
         {Case{1284, 964, 1, false, 0x00, 0x00, 1284, 964}, Case{642, 482, 2, true, 0x80, 0x01, 1284, 964},
          Case{320, 240, 4, false, 0x00, 0x03, 1280, 960}}) {
        SCOPED_TRACE(c.bin);
        clear();
        cam->imgWidth = c.w;
        cam->imgHeight = c.h;
        cam->bin = cam->softBin = c.bin;
        cam->is16Bit = c.wide;
        EXPECT_TRUE(cam->CamResolutionSet());
        for (const auto& t : sent())
            EXPECT_NE(t.rfind("sen", 0), 0u) << "the window follows the start: " << t;
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(model().fpgaRegister(4), c.outMode);
        EXPECT_EQ(fpgaLE(model(), 12, 2), c.fpgaW);
        EXPECT_EQ(fpgaLE(model(), 14, 2), c.fpgaH);
    }
}

// The log belongs to the rig's camera, so it can be read after the driver is gone.
TEST_F(Ar0130Wire, DestroyingAnOpenCameraStopsTheSensor) {
    cam.reset();
    EXPECT_EQ(sent(), kStop);
}

}  // namespace
}  // namespace vrs::test
