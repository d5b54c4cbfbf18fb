// What the IMX533 and IMX571 drivers send: register writes, FPGA requests and their
// order, through the real libusb to a virtual camera, one table per operation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSCameraFactory.h"
#include "VRSImx533.h"
#include "VRSImx571.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using Tokens = std::vector<std::string>;

// The left operand is taken by value, so appending changes a copy and shared lists such as
// kImx571LowPowerExit stay as they are when a test builds on them.
Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The standby and power-state writes around streaming, with the class's power register.
Tokens stopSequence(const char* power) {
    // The FPGA stops first and the stream request comes last, with the sensor put into standby
    // between them. Init, a restart after a failed start and the destructor are all checked
    // against this one list, so a change here moves several tests at once.
    return {"fpga 0=0", std::string("sen ") + power + "=5", "sen 0000=5", "stream=0"};
}
// Mirrors the stop: the stream opens before the sensor leaves standby, and the FPGA start is the
// last step. That final token is the list's only FPGA write, which lets a test make just that step
// fail by stalling single FPGA writes.
Tokens startSequence(const char* power) {
    return {"stream=1", "sen 0000=4", std::string("sen ") + power + "=1", "fpga 0=10"};
}

// These twelve writes come before the power register goes to 5 when the sensor enters low power.
// Values are in hex, as in all tokens.
const Tokens kImx571LowPowerEntry = {"sen 043E=1", "sen 0443=1",  "sen 052E=1", "sen 0501=0",
                                     "sen 0506=0", "sen 0505=10", "sen 0098=5", "sen 0528=3",
                                     "sen 052B=3", "sen 0522=30", "sen 0525=3", "sen 045C=3"};
// The same twelve registers as the entry list, in another order: the five written last on the way
// in, from 0528 to 045C, come first on the way out. They follow the power register's return to 1,
// and init sends them as well, so the sensor leaves low power whatever state it was in.
const Tokens kImx571LowPowerExit = {"sen 0528=0", "sen 052B=0", "sen 0522=0",  "sen 0525=0",
                                    "sen 045C=0", "sen 043E=3", "sen 0443=3",  "sen 052E=0",
                                    "sen 0505=0", "sen 0501=8", "sen 0506=FF", "sen 0098=4"};

// Keeps one plugged camera and one open driver at a time. A test sets the driver's fields
// directly, calls one operation and compares the tokens sent, so an extra, missing or reordered
// write shows up as a difference.
class LargeWire : public testing::Test {
  protected:
    // Replaces the current camera with one of the given product. It returns void because the
    // ASSERT_ macros require that. linkReconnects is how many reconnect pulses the virtual camera
    // needs before its sensor link is up again.
    void open(uint16_t pid, unsigned linkReconnects = 1) {
        // The old driver goes first: destroying an open camera sends the stop sequence, and the
        // device must still be plugged in to receive it.
        cam.reset();
        if (plugged) rig.unplug(*plugged);
        plugged =
            &rig.plug({.productId = pid, .serial = serialFor(pid, 1), .linkReconnects = linkReconnects});
        // The bus must be enumerated before the driver is created, and exactly one device makes
        // index 0 the camera just plugged in.
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        std::unique_ptr<VRSCamera> made = VRSCameraFactory::Create(0, pid);
        cam.reset(dynamic_cast<VRSLargeSensor*>(made.release()));
        ASSERT_TRUE(cam) << "a large-format sensor class";
        ASSERT_TRUE(cam->OpenCamera());
        // Opening may cause traffic of its own; dropping it here leaves only what the test itself
        // triggers.
        model().clearTraffic();
    }
    // Closes the driver while the rig and its model still exist, since the destructor talks to the
    // camera.
    void TearDown() override { cam.reset(); }

    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return tokensWithoutHold(model()); }
    // Fills in the driver's fields without sending anything. It assumes no FPGA binning, so the
    // total bin equals the sensor bin; a test that needs both has to set softBin and bin after
    // this call.
    void setGeometry(uint32_t w, uint32_t h, uint8_t hard, bool is16Bit = false, int mode = 0) {
        cam->imgWidth = w;
        cam->imgHeight = h;
        cam->bin = hard;
        cam->softBin = 1;
        cam->hardBin = hard;
        cam->is16Bit = is16Bit;
        cam->sensorModeId = mode;
    }

    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    // Declared after the rig, so it is destroyed before it, and the stop sequence still has a
    // device to go to.
    std::unique_ptr<VRSLargeSensor> cam;
};

// Init is checked in three parts: a head compared token by token, the register program by its row
// count and its first and last row, and a tail compared in full. For 0x5331 that is 4 + 13 + 6 =
// 23 tokens, for 0x5715 it is 16 + 48 + 9 = 73. A changed row in the middle of a program is not
// noticed here.
TEST_F(LargeWire, InitResetsPowersUpProgramsAndLeavesTheSensorStopped) {
    const Tokens reset = {"fpga 0=4", "fpga 0=0"};
    const Tokens fpgaReset = {"fpga 0=1", "fpga 25=0"};
    struct Case {
        uint16_t pid;
        Tokens head;  // up to the register program
        size_t programRows;
        const char *first, *last;
        Tokens tail;  // after it
    };
    const Case cases[] = {
        {0x5331, reset + Tokens{"sen 019E=1", "sen 0000=4"}, 13, "sen 0028=4", "sen 07D6=7",
         stopSequence("019E") + fpgaReset},
        {0x5715, reset + Tokens{"sen 01EE=1", "sen 0000=4"} + kImx571LowPowerExit, 48, "sen 01F7=0",
         "sen 06E4=80", Tokens{"sen 0003=10", "sen 0007=1", "sen 0048=7"} + stopSequence("01EE") + fpgaReset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        open(c.pid);
        EXPECT_TRUE(cam->CamInit());
        EXPECT_FALSE(cam->needRestart);
        const Tokens t = sent();
        // This has to be an ASSERT: the slices and indices below would run past the end of a
        // shorter list.
        ASSERT_EQ(t.size(), c.head.size() + c.programRows + c.tail.size());
        EXPECT_EQ(Tokens(t.begin(), t.begin() + long(c.head.size())), c.head);
        EXPECT_EQ(t[c.head.size()], c.first);
        EXPECT_EQ(t[c.head.size() + c.programRows - 1], c.last);
        EXPECT_EQ(Tokens(t.end() - long(c.tail.size()), t.end()), c.tail);

        EXPECT_EQ(model().sensorRegister(0x0000), 5) << "left in standby";
    }
}

// The camera is plugged in and enumerated but never opened. Creating the driver may already read
// from the device, so the traffic is cleared after it and whatever remains would come from
// CamInit.
TEST(LargeClosed, InitOnAClosedCameraFailsWithoutTraffic) {
    for (const uint16_t pid : {0x5330, 0x5714}) {
        VirtualRig rig{false};
        RigCamera& plugged = rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        const std::unique_ptr<VRSCamera> cam = VRSCameraFactory::Create(0, pid);
        plugged.model->clearTraffic();
        EXPECT_FALSE(cam->CamInit());
        EXPECT_TRUE(plugged.model->traffic().empty());
    }
}

// A failed start leaves needRestart set, and while it is set CamStart runs the stop sequence
// before its own. Only a start that succeeds clears the flag.
TEST_F(LargeWire, StartAndStopRunTheirSequencesAndAFailureMakesTheNextStartStopFirst) {
    for (const auto& [pid, power] :
         {std::pair{uint16_t(0x5331), "019E"}, std::pair{uint16_t(0x5715), "01EE"}}) {
        SCOPED_TRACE(pid);
        open(pid);
        EXPECT_TRUE(cam->CamStart());
        EXPECT_TRUE(cam->CamStop());
        EXPECT_EQ(sent(), startSequence(power) + stopSequence(power));
        EXPECT_FALSE(cam->needRestart);

        model().clearTraffic();
        model().stall(0xC0);  // single FPGA writes: the final FPGA start fails
        EXPECT_FALSE(cam->CamStart());
        Tokens failed = startSequence(power);
        // The trailing exclamation mark is how a refused transfer appears in the tokens.
        // Everything before the FPGA start still went through.
        failed.back() += " !";
        EXPECT_EQ(sent(), failed);
        EXPECT_TRUE(cam->needRestart);

        model().clearTraffic();
        // The FPGA writes are still stalled and the stop begins with one, so the restart ends
        // after a single token and never reaches the start sequence.
        EXPECT_FALSE(cam->CamStart()) << "its stop fails at once";
        EXPECT_EQ(sent(), Tokens{"fpga 0=0 !"});

        model().stall(0xC0, false);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamStart());
        EXPECT_EQ(sent(), stopSequence(power) + startSequence(power));
        EXPECT_FALSE(cam->needRestart);
    }
}

// The table's analog codes follow 4095 * (1 - 10^(-g'/200)), cut to an integer, with g' in tenths
// of a dB after the range's own gain is taken off. Gain 305 less 125 leaves 180, which gives 3579
// or 0DFB, sent low byte first as FB 0D. The protected register 067F gets 22 only after the mode
// register is back at 0, and is cleared before the mode write at the other gains.
TEST_F(LargeWire, GainPicksRangeConversionGainAndAnalogCode) {
    struct Case {
        uint16_t pid;
        unsigned gain;
        Tokens wire;
    };
    // clang-format off
    const Case cases[] = {
        {0x5331, 0, {"sen 002D=0", "prot 067F=22", "sen 004D=8", "sen 01C4=12", "sen 01C5=12", "sen 01C6=12",
                     "sen 0030=[AB 04]"}},                       // g' = 30 in the lowest range
        {0x5331, 124, {"prot 067F=0", "sen 002D=0", "sen 004D=A", "sen 01C4=12", "sen 01C5=12", "sen 01C6=12",
                       "sen 0030=[93 0A]"}},                     // g' = 94: the mode stays 0 below HCG
        {0x5331, 125, {"prot 067F=0", "sen 002D=1", "sen 004D=8", "sen 01C4=12", "sen 01C5=12", "sen 01C6=12",
                       "sen 0030=[00 00]"}},                     // high conversion gain from 12.5 dB
        {0x5331, 305, {"prot 067F=0", "sen 002D=5", "sen 004D=C", "sen 01C4=21", "sen 01C5=2B", "sen 01C6=2B",
                       "sen 0030=[FB 0D]"}},                     // g' = 180
        {0x5331, 600, {"prot 067F=0", "sen 002D=5", "sen 004D=C", "sen 01C4=21", "sen 01C5=2B", "sen 01C6=2B",
                       "sen 0030=[ED 0F]"}},
        {0x5715, 0, {"sen 002F=0", "prot 067F=22", "sen 03A4=11", "sen 03A5=11", "sen 03A6=11",
                     "sen 0030=[AB 04 AB 04]"}},
        {0x5715, 124, {"prot 067F=0", "sen 002F=4", "sen 03A4=11", "sen 03A5=11", "sen 03A6=11",
                       "sen 0030=[93 0A 93 0A]"}},
        {0x5715, 229, {"prot 067F=0", "sen 002F=1", "sen 03A4=11", "sen 03A5=11", "sen 03A6=11",
                       "sen 0030=[2A 0B 2A 0B]"}},               // g - HCG = 104
        {0x5715, 230, {"prot 067F=0", "sen 002F=11", "sen 03A4=11", "sen 03A5=11", "sen 03A6=11",
                       "sen 0030=[38 0B 38 0B]"}},               // 105: the second HCG mode
        {0x5715, 550, {"prot 067F=0", "sen 002F=11", "sen 03A4=23", "sen 03A5=2D", "sen 03A6=2D",
                       "sen 0030=[E0 0F E0 0F]"}},
    };
    // clang-format on
    uint16_t current = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pid << std::dec << " gain " << c.gain);
        // Cases are grouped by product so that a camera is reopened only when the product changes;
        // current starts at 0, which forces the first open. Within a group the registers keep
        // their values, yet gain 600 after 305 expects the full list again: unchanged registers
        // are not skipped.
        if (c.pid != current) open(current = c.pid);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamGainSet(c.gain));
        EXPECT_EQ(sent(), c.wire);
    }
}

// A refused write makes the call return false, but does not cut the gain sequence short.
TEST_F(LargeWire, GainAndOffsetReportAWriteTheCameraRefused) {
    for (const uint16_t pid : {0x5331, 0x5715}) {
        SCOPED_TRACE(pid);
        open(pid);
        model().stall(0xB3);  // the protected range register alone
        EXPECT_FALSE(cam->CamGainSet(0));
        // The refused write is the second token at gain 0, so a sequence that stopped there would
        // stay below this count.
        EXPECT_GE(model().traffic().size(), 5u) << "every write of the gain was sent";
        model().stall(0xB3, false);
        model().stall(0xB1);
        EXPECT_FALSE(cam->CamOffSet(20));
        model().stall(0xB1, false);
        // Once the stall is lifted both calls succeed again, so an earlier refusal leaves nothing
        // behind.
        EXPECT_TRUE(cam->CamGainSet(0));
        EXPECT_TRUE(cam->CamOffSet(20));
    }
}

// The IMX533 takes the offset as it is only in the unbinned 16-bit readout and a quarter of it
// otherwise, rounded down: 1500 / 4 = 375 = 0177, and 3 becomes 0. The IMX571 multiplies by eight:
// 2000 gives 16000 = 3E80. The value goes out twice, low byte first.
TEST_F(LargeWire, OffsetScalesToTheReadout) {
    struct Case {
        uint16_t pid;
        uint8_t hardBin;
        bool is16Bit;
        unsigned offset;
        const char* wire;
    };
    const Case cases[] = {
        {0x5331, 1, true, 35, "sen 0040=[23 00 23 00]"},    // 14-bit steps
        {0x5331, 1, false, 35, "sen 0040=[08 00 08 00]"},   // a 12-bit readout: a quarter
        {0x5331, 2, true, 1500, "sen 0040=[77 01 77 01]"},  // sensor binning reads 12 bits
        {0x5331, 3, true, 3, "sen 0040=[00 00 00 00]"},
        {0x5715, 1, true, 20, "sen 0042=[A0 00 A0 00]"},  // eight times, whatever the readout
        {0x5715, 2, false, 2000, "sen 0042=[80 3E 80 3E]"},
    };
    uint16_t current = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        if (c.pid != current) open(current = c.pid);
        // The scale comes from the driver's bin and bit depth, so these must be set before the
        // offset is written.
        setGeometry(100, 100, c.hardBin, c.is16Bit);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamOffSet(c.offset));
        EXPECT_EQ(sent(), Tokens{c.wire});
    }
}

// The start is given in output pixels and multiplied by the total bin to reach sensor pixels. For
// the IMX533 unbinned, 2950 goes down to 2944, but 2944 + 100 passes the 3008 columns, so it steps
// back by 16 to 2896, and the register takes 2896 / 16 = 181. The vertical register is the sensor
// row plus 15 on the IMX533 and plus 25 on the IMX571.
TEST_F(LargeWire, StartPositionAlignsTheWindowAndCropsInTheFpga) {
    struct Case {
        uint16_t pid;
        uint8_t softBin, hardBin;
        int32_t startX, startY;
        uint32_t width;
        uint32_t sensorX, hwX, sensorY;
        uint16_t vStart;
        int hStart;  // -1: the sensor reads whole lines
        // The FPGA crop counts columns after sensor binning. At sensor bin 2 and FPGA bin 2 a
        // start of 30 is sensor column 120, hence crop 60. The IMX571 adds its margin of 24
        // columns divided by the sensor bin: 25 + 12 = 37 at bin 2.
        uint16_t cropX, cropY;
    };
    // clang-format off
    const Case cases[] = {
        {0x5331, 1, 1, 10, 7, 100, 0, 0, 7, 22, 0, 0, 18},                 // down to 16 columns
        {0x5331, 1, 1, 2950, 0, 100, 2896, 2896, 0, 15, 181, 0, 18},       // stepped back until it fits
        {0x5331, 3, 1, 20, 1, 100, 48, 16, 3, 18, 3, 0, 18},               // steps of 48 at bin 3
        {0x5331, 1, 1, 500, 0, 3100, 0, 0, 0, 15, 0, 0, 18},               // wider than the sensor: at 0
        {0x5331, 1, 2, 25, 10, 100, 50, 25, 20, 35, -1, 25, 10},           // sensor bin 2: the FPGA cuts
        {0x5331, 2, 2, 30, 4, 100, 120, 30, 16, 31, -1, 60, 10},
        {0x5331, 1, 3, 10, 5, 100, 30, 10, 15, 30, -1, 10, 8},
        {0x5715, 1, 1, 10, 7, 100, 10, 10, 7, 32, -1, 34, 34},             // past the sensor's margins
        {0x5715, 2, 1, 9, 3, 100, 18, 9, 6, 31, -1, 42, 34},
        {0x5715, 1, 2, 25, 10, 100, 50, 25, 20, 45, -1, 37, 16},
        {0x5715, 1, 3, 10, 5, 100, 30, 10, 15, 40, -1, 18, 10},
    };
    // clang-format on
    uint16_t current = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pid << std::dec << " bin " << int(c.softBin) << "x"
                                        << int(c.hardBin) << " at " << c.startX);
        if (c.pid != current) open(current = c.pid);
        setGeometry(c.width, 100, c.hardBin);
        // Overrides the values setGeometry has just set, so these two lines must stay after it.
        cam->softBin = c.softBin;
        cam->bin = uint8_t(c.softBin * c.hardBin);
        cam->startX = c.startX;
        cam->startY = c.startY;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        // The position actually used, back in output pixels: sensor column 48 at bin 3 is 16,
        // although 20 was asked for. The vertical start needs no such rounding and is kept as
        // requested.
        EXPECT_EQ(cam->hwStartX, c.hwX);
        EXPECT_EQ(cam->sensorStartY, c.sensorY);
        EXPECT_EQ(cam->hwStartY, uint32_t(c.startY));
        EXPECT_EQ(sensor16(model(), c.pid == 0x5331 ? 0x0006 : 0x0008), c.vStart);
        // The model keeps register values from the case before, so reading 00A6 back could not
        // show that it was left alone; the tokens of this call can.
        bool wroteH = false;
        for (const auto& t : sent()) wroteH = wroteH || t.rfind("sen 00A6=", 0) == 0;
        EXPECT_EQ(wroteH, c.hStart >= 0);
        if (c.hStart >= 0) {
            EXPECT_EQ(sensor16(model(), 0x00A6), c.hStart);
        }
        if (c.pid == 0x5331) {
            // 00A5 goes with the horizontal window: 1 when a column start is written, 0 when the
            // sensor reads whole lines and the FPGA cuts them.
            EXPECT_EQ(model().sensorRegister(0x00A5), c.hStart >= 0 ? 1 : 0);
        }
        EXPECT_EQ(fpgaLE(model(), 8, 2), c.cropX);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
    }
}

// Width and height are output sizes after sensor binning. The FPGA receives them unchanged, while
// the sensor registers may need extra lines or the unbinned width.
TEST_F(LargeWire, ResolutionPicksTheReadoutSetsSizesAndFpgaFormat) {
    struct Case {
        uint16_t pid;
        uint32_t width, height;
        uint8_t hardBin;
        bool is16Bit;
        int mode;
        // Registers read back: {register, value}; then the FPGA format register and the
        // black level's register, written last because its scale follows the readout.
        std::vector<std::pair<uint16_t, uint16_t>> registers;
        // Bit 0x80 goes with 16-bit output. The low part is 2 for the unbinned 16-bit IMX533, 3
        // for the unbinned 16-bit IMX571 and 1 in the other rows, so binned 16-bit output gives
        // 0x81.
        uint8_t format;
        const char* offsetWrite;
    };
    // clang-format off
    const Case cases[] = {
        {0x5331, 3008, 3008, 1, false, 0, {{0x0001, 0x80}, {0x0058, 0x20}, {0x0187, 4}}, 0x01, "sen 0040=[08 00 08 00]"},
        {0x5331, 3008, 3008, 1, false, 1, {{0x0001, 0x81}, {0x0058, 0x20}, {0x0187, 4}}, 0x01, "sen 0040=[08 00 08 00]"},
        {0x5331, 3008, 3008, 1, true, 0, {{0x0001, 0x40}, {0x0058, 0x8A}, {0x0187, 4}}, 0x82, "sen 0040=[23 00 23 00]"},
        {0x5331, 3008, 3008, 1, true, 1, {{0x0001, 0x41}, {0x0058, 0x8A}, {0x0187, 4}}, 0x82, "sen 0040=[23 00 23 00]"},
        {0x5331, 1504, 1504, 2, true, 0, {{0x0001, 0x84}, {0x0058, 0x20}, {0x0187, 0}}, 0x81, "sen 0040=[08 00 08 00]"},
        {0x5331, 1002, 1002, 3, false, 0, {{0x0001, 0x88}, {0x0058, 0x20}, {0x0187, 0}}, 0x01, "sen 0040=[08 00 08 00]"},
        {0x5715, 6252, 4176, 1, false, 0, {{0x0001, 0}, {0x02D3, 0}, {0x002A, 10}, {0x0002, 0x54}, {0x0A2F, 0x95},
                                           {0x0A30, 0}, {0x0A37, 0}}, 0x01, "sen 0042=[A0 00 A0 00]"},
        {0x5715, 6252, 4176, 1, true, 0, {{0x0001, 0}, {0x02D3, 0}, {0x002A, 10}, {0x0002, 0x80}, {0x0A2F, 0x8F},
                                          {0x0A30, 1}, {0x0A37, 1}}, 0x83, "sen 0042=[A0 00 A0 00]"},
        {0x5715, 6252, 4176, 1, true, 1, {{0x0001, 1}, {0x02D3, 1}, {0x002A, 10}, {0x0002, 0x80}, {0x0A2F, 0x95},
                                          {0x0A30, 0}, {0x0A37, 0}}, 0x83, "sen 0042=[A0 00 A0 00]"},
        {0x5715, 3126, 2088, 2, true, 0, {{0x0001, 5}, {0x02D3, 0}, {0x002A, 4}, {0x0002, 0x54}, {0x0A2F, 0x95},
                                          {0x0A30, 0}}, 0x81, "sen 0042=[A0 00 A0 00]"},
        {0x5715, 2084, 1392, 3, false, 0, {{0x0001, 7}, {0x02D3, 0}, {0x002A, 4}, {0x0002, 0x54}}, 0x01,
         "sen 0042=[A0 00 A0 00]"},
    };
    // clang-format on
    uint16_t current = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pid << std::dec << " bin " << int(c.hardBin)
                                        << (c.is16Bit ? " 16-bit" : " 8-bit") << " mode " << c.mode);
        if (c.pid != current) open(current = c.pid);
        setGeometry(c.width, c.height, c.hardBin, c.is16Bit, c.mode);
        // Set beforehand because CamResolutionSet writes the offset again itself. With 35 the two
        // IMX533 scales can be told apart, as 0x23 or 0x08.
        cam->offset = c.pid == 0x5331 ? 35 : 20;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamResolutionSet());
        for (const auto& [reg, value] : c.registers)
            EXPECT_EQ(model().sensorRegister(reg), value) << std::hex << reg;
        if (c.pid == 0x5331) {
            // Extra lines the IMX533 reads on top of the picture: 1002 becomes 1006 at sensor bin
            // 3, 3008 becomes 3010 unbinned in mode 0, and bin 2 or mode 1 adds none.
            const uint16_t lead = c.hardBin == 3 ? 4 : c.hardBin == 1 && c.mode == 0 ? 2 : 0;
            EXPECT_EQ(sensor16(model(), 0x0008), c.height + lead);
            // The width register counts unbinned columns plus 4: 2 * 1504 + 4 = 3012 at sensor bin
            // 2.
            EXPECT_EQ(sensor16(model(), 0x018C), c.hardBin * c.width + 4);
        } else {
            EXPECT_EQ(sensor16(model(), 0x000A), c.height);
        }
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(fpgaLE(model(), 12, 2), c.width);
        EXPECT_EQ(fpgaLE(model(), 14, 2), c.height);
        EXPECT_EQ(sent().back(), c.offsetWrite);
    }
}

// A short exposure beyond the base frame stretches the frame: 1 s at 155 periods of 0.05 µs, or
// 7.75 µs a line, needs 129033 lines. A long one keeps the base frame and the smallest shutter
// value, and FPGA register 3 hands the timing to the FPGA.
TEST_F(LargeWire, ExposureProgramsShutterFrameAndFpgaTimer) {
    struct Case {
        uint16_t pid;
        uint64_t exposure;
        bool longExposure;
        uint16_t shutterRegister, shutter;
        uint32_t linePeriods, fpgaLines;
    };
    const Case cases[] = {
        {0x5331, 10000, false, 0x0016, 876, 155, 3042},  // shutter in line pairs
        {0x5331, 1000000, false, 0x0016, 2, 155, 129033}, {0x5331, 3000000, true, 0x0016, 2, 155, 3042},
        {0x5715, 10000, false, 0x0018, 2299, 252, 5394},  // the FPGA counts line pairs: 5393 made even
        {0x5715, 1000000, false, 0x0018, 1, 252, 79366},  {0x5715, 3000000, true, 0x0018, 1, 252, 4224},
    };
    uint16_t current = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pid << std::dec << " " << c.exposure << " us");
        if (c.pid != current) open(current = c.pid);
        // The IMX533's line-time floor depends on the FPGA image, so the version is fixed here
        // rather than taken from the plugged camera.
        cam->fpgaVersion = 30;
        setGeometry(c.pid == 0x5331 ? 3008 : 6252, c.pid == 0x5331 ? 3008 : 4176, 1);
        cam->isUSB3 = 1;
        cam->usbBwLimit = 100;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        EXPECT_EQ(sensor16(model(), c.shutterRegister), c.shutter);
        EXPECT_EQ(fpgaLE(model(), 40, 2), 24u);  // GPIF pacing
        EXPECT_EQ(fpgaLE(model(), 20, 2), c.linePeriods);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.fpgaLines);
        EXPECT_EQ(model().fpgaRegister(3), c.longExposure ? 1 : 0) << "who times the exposure";
        // The timer counts steps of 6.4 µs, cut to an integer: 10000 µs gives 1562. It is
        // programmed for short exposures too, and the expected value uses the same
        // single-precision division so that both sides round alike.
        EXPECT_EQ(fpgaLE(model(), 32, 4), uint32_t(float(c.exposure) / 6.4f));
        const Tokens t = sent();
        ASSERT_EQ(t.size(), 5u);
        EXPECT_EQ(t[0].rfind(c.shutterRegister == 0x0016 ? "sen 0016=" : "sen 0018=", 0), 0u)
            << "shutter first";
    }
}

// On the way in the sensor is powered down before FPGA register 6 changes; on the way out the FPGA
// moves first, the sensor wakes, and the closing 8 is the reconnect pulse for the link. The IMX571
// puts its own twelve writes before the one and after the other.
TEST_F(LargeWire, LowPowerSequences) {
    struct Case {
        uint16_t pid;
        Tokens in, out;
    };
    const Case cases[] = {
        {0x5331, {"sen 019E=5", "fpga 6=2", "fpga 6=6"}, {"fpga 6=2", "sen 019E=1", "fpga 6=0", "fpga 6=8"}},
        {0x5715, kImx571LowPowerEntry + Tokens{"sen 01EE=5", "fpga 6=2", "fpga 6=6"},
         Tokens{"fpga 6=2", "sen 01EE=1", "fpga 6=0", "fpga 6=8"} + kImx571LowPowerExit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        open(c.pid);
        EXPECT_TRUE(cam->CamLowPowerSet(true));
        EXPECT_EQ(sent(), c.in);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamLowPowerSet(false));
        EXPECT_EQ(sent(), c.out);

        // Nothing follows a write the sensor refused, either way.
        model().stall(0xB0);
        model().clearTraffic();
        EXPECT_FALSE(cam->CamLowPowerSet(true));
        // Both entry lists begin with a sensor write, so the refused first token is all that goes
        // out.
        EXPECT_EQ(sent(), Tokens{c.in.front() + " !"});
        model().clearTraffic();
        EXPECT_FALSE(cam->CamLowPowerSet(false));
        // The exit begins with an FPGA write, which still passes. Checking only the last token
        // therefore covers both products: it must be a sensor write and it must be the refused
        // one.
        const Tokens t = sent();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.back().rfind("sen ", 0), 0u);
        EXPECT_EQ(t.back().substr(t.back().size() - 2), " !") << "stops at the refused write";
        model().stall(0xB0, false);
    }
}

// Out of low power the sensor link is down until the FPGA reconnects it; the finish
// loop reads the status, pulses a reconnect every ten reads, and gives up after fifty.
TEST_F(LargeWire, LongExposureFinishBringsTheLinkBackOrFails) {
    // The wake gives the first pulse, so the finish loop has to add one fewer than the camera
    // needs: with 3 needed it sends 2 and sees the link at read 22. Without a link, the fifty
    // reads contain four pulses.
    struct Case {
        uint16_t pid;
        unsigned reconnectsNeeded;  // 0: the link never comes back
        bool result;
        size_t statusReads, reconnects;
    };
    const Case cases[] = {
        {0x5331, 1, true, 1, 0},  // the wake's own reconnect was enough
        {0x5331, 2, true, 12, 1},
        {0x5715, 3, true, 22, 2},
        {0x5715, 0, false, 50, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pid << std::dec << " " << c.reconnectsNeeded);
        open(c.pid, c.reconnectsNeeded);
        ASSERT_TRUE(cam->CamInit());
        ASSERT_TRUE(cam->CamStart());
        ASSERT_TRUE(cam->CamLowPowerSet(true));
        EXPECT_FALSE(model().counters().linkUp);
        ASSERT_TRUE(cam->CamLowPowerSet(false));
        // The wake has just sent a reconnect pulse of its own; clearing here keeps it out of the
        // count below.
        model().clearTraffic();
        EXPECT_EQ(cam->CamLongExpFinishOpt(), c.result);
        EXPECT_EQ(model().counters().linkUp, c.result);
        size_t reads = 0, pulses = 0;
        for (const auto& t : sent()) {
            reads += t == "fpga? 42";
            pulses += t == "fpga 6=8";
        }
        EXPECT_EQ(reads, c.statusReads);
        EXPECT_EQ(pulses, c.reconnects);
    }
}

// A status read that fails is not the same as a link that is still down: the loop returns false
// after that one read, with no retry and no reconnect pulse.
TEST_F(LargeWire, LongExposureFinishFailsOnAFailedStatusRead) {
    for (const uint16_t pid : {0x5331, 0x5715}) {
        open(pid);
        model().stall(0xC2);
        EXPECT_FALSE(cam->CamLongExpFinishOpt());
        EXPECT_EQ(sent(), Tokens{"fpga? 42 !"});
    }
}

// Readings arrive in tenths: the first is the sensor temperature, the third the humidity and the
// fourth the humidity sensor's temperature. A failed read returns -300 and, on the camera with a
// humidity sensor, sets the humidity to -1, so callers can tell it from a real value.
TEST_F(LargeWire, TemperatureAndHumidityFromTheController) {
    const int16_t readings[] = {-105, 0, 455, 201};
    open(0x5331);
    model().setTemperatures(readings);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -10.5f);
    EXPECT_FLOAT_EQ(cam->humidity, 45.5f);
    EXPECT_FLOAT_EQ(cam->humidityTemp, 20.1f);
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
    EXPECT_FLOAT_EQ(cam->humidity, -1.0f);

    open(0x5715);
    model().setTemperatures(readings);
    // Remembered before the reading, because this camera must leave the field as it was even
    // though the data holds 455 in that place.
    const float humidityBefore = cam->humidity;
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -10.5f);
    EXPECT_FLOAT_EQ(cam->humidity, humidityBefore) << "no humidity sensor to read";
    model().stall(0xA8);
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
}

// The ZRN camera's firmware regulates its own temperature; each reading carries its
// state, which the core mirrors so that its controls show what the camera does.
TEST_F(LargeWire, FirmwareRegulationIsMirroredIntoTheCore) {
    open(0x5339);
    ASSERT_TRUE(cam->hasFwTempControl);
    ASSERT_TRUE(cam->hasNoiseRemoval);
    struct Case {
        int16_t target;
        uint8_t cooler, heater, fan, flags;
    };
    // Only bit 0 of the state byte counts: 0xFE means off and 0x03 means on. The second case also
    // reports 40 fan power while off, so the on state cannot come from the power values. The
    // target passes through uint8_t so that its sign does not spill into the cooler byte: -15 with
    // cooler 80 packs to 50F1.
    for (const Case& c :
         {Case{-15, 80, 30, 90, 0x01}, Case{5, 0, 0, 40, 0xFE}, Case{-40, 100, 100, 100, 0x03}}) {
        SCOPED_TRACE(c.target);
        // Bytes 8..12 of the 16-byte reading: target, cooler, heater and fan power, state.
        const int16_t readings[8] = {-123,
                                     250,
                                     455,
                                     201,
                                     int16_t(uint8_t(int8_t(c.target)) | c.cooler << 8),
                                     int16_t(c.heater | c.fan << 8),
                                     int16_t(c.flags),
                                     0};
        model().setTemperatures(readings);
        model().clearTraffic();
        EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -12.3f);
        // Temperatures and regulation state come in one 16-byte transfer, so they belong to the
        // same moment.
        ASSERT_EQ(model().traffic().size(), 1u);
        EXPECT_EQ(model().traffic()[0].setup.wLength, 16);
        EXPECT_EQ(cam->targetTemp, c.target);
        EXPECT_EQ(cam->coolerPower, c.cooler);
        EXPECT_EQ(cam->lensHeaterPower, c.heater);
        EXPECT_EQ(cam->fanPower, c.fan);
        const uint8_t on = c.flags & 1;
        EXPECT_EQ(cam->coolerOn, on);
        EXPECT_EQ(cam->fanOn, on);
        EXPECT_EQ(cam->lensHeaterOn, on);
        EXPECT_FLOAT_EQ(cam->humidity, 45.5f);
    }
    // A failed reading changes none of it.
    model().stall(0xA8);
    // The values expected next are those of the last case, target -40 and state 0x03.
    EXPECT_FLOAT_EQ(cam->CamTemperatureGet(), -300.0f);
    EXPECT_EQ(cam->targetTemp, -40);
    EXPECT_EQ(cam->coolerOn, 1);

    open(0x5334);  // a camera regulated by the core reads eight bytes and keeps its state
    model().clearTraffic();
    // The returned temperature does not matter here, only the length of the request it makes.
    cam->CamTemperatureGet();
    ASSERT_EQ(model().traffic().size(), 1u);
    EXPECT_EQ(model().traffic()[0].setup.wLength, 8);
}

// The camera is opened but never started, and the destructor still sends the whole stop sequence.
// The model outlives the driver because the rig owns it, so its traffic can be read after the
// reset.
TEST_F(LargeWire, DestroyingAnOpenCameraStopsTheSensor) {
    for (const auto& [pid, power] :
         {std::pair{uint16_t(0x5331), "019E"}, std::pair{uint16_t(0x5715), "01EE"}}) {
        open(pid);
        cam.reset();
        EXPECT_EQ(sent(), stopSequence(power));
    }
}

}  // namespace
}  // namespace vrs::test
