// What every register-hold sensor class (and the IMX183, which holds nothing) sends for
// the operations they share: the init program, start and stop through a stalled
// request, gain codes, black level, exposure registers, low power and temperature. One
// row a class, its cases as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "HoldSensorWire.h"

namespace vrs::test {
namespace {

// What a sensor's documented set-up fixes of its init program: how many rows,
// the first and the last. The rows between are stand-in values of ours until the
// maker's set-up data replaces them; WireTraceTest holds every one of them as
// recorded, so a value changed there by mistake still fails.
struct InitCase {
    // Need not be the model the other tests run on: the IMX678 row opens 0x6780 for those, but its
    // init case opens 0x6781. One class can list several models, whose tails then show the
    // differences, such as "fpga 25=1" for 0x1780 and "fpga 25=0" for 0x1781.
    uint16_t pid;
    // Given per case because it may differ from the class's own value: the IMX585 row runs its
    // other tests on version 2 and its two init cases on 16 and 17.
    uint8_t fpgaVersion;
    Tokens head;  // before the register program
    // At least 1, since the test indexes the last row as rows - 1. Mode lists sent after the main
    // program count too: the IMX294's first case has 92 + 96 + 21 = 209.
    size_t rows;  // the program's writes (pause rows send nothing)
    // Tokens at both ends of the counted rows. Together with the total they show that no write
    // slipped between head, program and tail.
    std::string first, last;
    // Ends at the last token sent, so a write added after the init sequence fails the test even if
    // everything before it is unchanged.
    Tokens tail;  // after it
};

// Expected traffic of CamStart and CamStop, first with requests going through and then with one of
// them refused. A token ending in " !" is a request that was sent but refused; the sequence breaks
// off there, so such a token stands last in its list.
struct Streaming {
    Tokens start, stop;
    // The request code handed to the model's stall(). In the rows 0xA0 refuses the stream switch,
    // 0xB0 a sensor write and 0xC0 an FPGA write, so the code decides how far the start or stop
    // gets before it fails.
    uint8_t stalled;  // the request that fails
    bool stopFails;   // the stall shows in CamStop, else in CamStart
    Tokens failed;    // what the failing call sent
    // Holds stop tokens and no start tokens: with needRestart set, CamStart sends the stop first
    // and gives up when that is refused. If the stop itself was the failing call, this equals
    // `failed`.
    Tokens again;     // the next start while the request still fails: its stop
};

// One CamGainSet call and the writes it must cause. The rows sit at the edges of the code's
// ranges: the minimum, the last gain before a switch, the switch itself and the top.
struct GainCase {
    // The test doesn't go back to the class's model for a 0, so rows with 0 must stand before rows
    // that name a different model, as they do for the IMX294.
    uint16_t pid;  // 0: the class's model
    // In steps of 0.1 dB. The IMX462 codes count 0.3 dB, so its gain 79 becomes 79 / 3 = 26, sent
    // as 1A, and 800 becomes (800 - 80) / 3 = 240, sent as F0.
    unsigned gain;
    bool wide;
    int mode;
    Tokens sent;
    // Last and defaulted so that rows can leave it out. The IMX294's final row sets 2 to show that
    // the 0x2945 model loses its raised minimum code when binned: gain 0 gives [00 00] there
    // instead of [BE 05].
    uint8_t hard = 1;  // the sensor's binning
};

// One CamOffSet call at a given output depth and sensor mode, and the writes it must cause.
struct OffsetCase {
    bool wide;
    int mode;
    // Several sensors scale this for 8-bit output. The IMX178 sends 1500 as it is at 16 bits, [DC
    // 05], but 1500 / 16 = 93 at 8 bits, [5D 00]; the IMX224 divides by 4, so 500 becomes 125, [7D
    // 00].
    unsigned offset;
    Tokens sent;
};

// One exposure time and the timing it must produce at the full frame. The pairs at 999999 and
// 1000000 straddle the change to long exposure, where the frame drops back from its stretched
// length and the FPGA does the timing.
struct ExposureCase {
    const char* name;
    uint64_t exposure;
    // Copied straight into the sensor's fields. The test does not derive isLong from the exposure,
    // so a new row has to keep the two consistent.
    bool isLong, trigger;
    uint32_t linePeriods, shutter, frameLines;
    // The rows expect 0 for a short exposure, 1 for a long one and 3 for a short triggered one.
    // The IMX224 stays at 0 in trigger mode.
    uint8_t mode;        // FPGA register 3
    // Used where the frame length or readout speed is written with the shutter. In the IMX294's
    // short case the 0x05E2 is 1506, the 2942 frame lines less the minimum of 1436; in its next
    // case the difference no longer fits 16 bits and stops at FFFF.
    Tokens before = {};  // held writes before the shutter
};

// What the exposure cases of one class have in common. With no cases the test is skipped, and the
// other fields here go unchecked.
struct Exposure {
    uint32_t width, height;  // the full frame, 8-bit
    std::string shutterRegister;
    Tokens after;      // held writes after the shutter
    // When empty, the token's text is not compared, but the test still counts it among the four
    // that follow the hold.
    std::string gpif;  // the pacing request, when the case pins it
    // In µs: for the IMX585, 2220 lines of 145 × 0.05 µs = 7.25 µs give 16095.
    uint32_t readout;  // frameReadoutTime, 0: not pinned
    std::vector<ExposureCase> cases;
    // Width of the shutter register. The IMX294 overrides it with 2, so its shutter token has two
    // bytes where the other classes have three.
    unsigned shutterBytes = 3;
};

// One row feeds each EveryClassWire test. Adding a sensor class means adding a row here, not
// writing new tests, as long as its traffic fits these fields.
struct WireClass {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    uint16_t pid;
    uint8_t fpgaVersion;
    // Four hex digits, without the prefix. Empty for the IMX183, whose gain and offset rows
    // therefore list bare writes without held(), and whose empty exposure cases make the test skip
    // before it would build a hold token.
    std::string hold;
    std::vector<InitCase> init;
    Streaming streaming;
    std::vector<GainCase> gains;
    std::vector<OffsetCase> offsets;
    Exposure exposure;
    // Empty lists mean that the call sends nothing and still succeeds, as for the IMX568 and
    // IMX662. LowPower reads that from lowPowerOn to decide whether a refused FPGA request can
    // make the call fail.
    Tokens lowPowerOn, lowPowerOff;
    // Must not be 0: the test fills the other three values with 0 and could not tell them apart
    // from the first.
    int16_t temperature;  // 0.1 °C
};

// The same version that open() assumes by default, so rows with kFpga match the tests that open a
// model without naming a version.
constexpr uint8_t kFpga = sim::FpgaRegisterFile::kVersionMajor;

// The shared token lists are built at start-up in the order they stand here. kStopStalled and
// kClasses copy them, so they must stay defined above both.
const Tokens kResetFirst = {"fpga 0=1", "fpga 0=4", "fpga 0=0", "stream=0"};
// The shorter opening, for classes that write "fpga 0=1" in their tail instead of their head.
const Tokens kSensorReset = {"fpga 0=4", "fpga 0=0"};
// Order matters, as the tests compare whole lists: the stream is switched on, the sensor leaves
// standby, and the FPGA is started last. kStop undoes these steps in the opposite order.
const Tokens kStart = {"stream=1", "sen 3000=0", "fpga 0=10"};
const Tokens kStop = {"fpga 0=0", "sen 3000=1", "stream=0"};
// Register 6 passes through 2 on the way into low power and also on the way out in kFpgaWake, so
// both directions take two writes. The IMX178 makes do with one each way and spells out its own
// lists.
const Tokens kFpgaLowPower = {"fpga 6=2", "fpga 6=6"};
const Tokens kFpgaWake = {"fpga 6=2", "fpga 6=0"};

// Standby is register 0000 here, and a second sensor write follows before the FPGA starts. The
// stop has no counterpart for that second write.
const Tokens kStart183 = {"stream=1", "sen 0000=0", "sen 0001=1", "fpga 0=10"};
const Tokens kStop183 = {"fpga 0=0", "sen 0000=3", "stream=0"};

// The start has a sensor write ahead of the stream request, and the stop has one after it.
// streamStalled() can't describe that, since it expects the stream request first in the start and
// last in the stop, so the IMX294 row lists its failures by hand.
const Tokens kStart294 = {"sen 3111=0",  "stream=1",   "sen 310B=0", "sen 3000=1",
                          "sen 35E5=9A", "sen 3000=0", "fpga 0=10"};
const Tokens kStop294 = {"fpga 0=0", "sen 3000=11", "sen 35E5=90", "sen 310B=11", "stream=0", "sen 3111=1"};

// The stream request refused: the start fails at once, its repeat at the stop's end.
Streaming streamStalled(const Tokens& start, const Tokens& stop) {
    // The stop must not be empty and must end with its stream request, because the refusal mark
    // goes on its last token. From kStop this makes "fpga 0=0", "sen 3000=1", "stream=0 !".
    Tokens again = stop;
    again.back() += " !";
    return {start, stop, 0xA0, false, {"stream=1 !"}, again};
}

// A sensor write refused: the stop fails at its standby write.
const Streaming kStopStalled = {
    kStart, kStop, 0xB0, true, {"fpga 0=0", "sen 3000=1 !"}, {"fpga 0=0", "sen 3000=1 !"}};

// Gain rows for sensors whose code is the gain itself, in 0.1 dB, restarting at 0 where high
// conversion gain sets in. hcg must be at least 1 and top no less than hcg, since both differences
// are unsigned.
std::vector<GainCase> directGain(const std::string& hold, const char* hcgRegister, unsigned hcg, unsigned top,
                                 const char* code) {
    // Formats a 16-bit code low byte first, as it goes over the wire. With the IMX428's values the
    // top row is 550 - 70 = 480 = 0x01E0, which gives "[E0 01]".
    auto token = [](const char* reg, unsigned v) {
        char t[40];
        std::snprintf(t, sizeof t, "sen %s=[%02X %02X]", reg, v & 0xFF, v >> 8);
        return std::string(t);
    };
    // The conversion-gain switch goes out before the code and inside the same hold, so the sensor
    // takes the two together. Applied separately, a frame near the switch could combine the new
    // gain stage with the old code.
    const std::string off = std::string("sen ") + hcgRegister + "=0",
                      on = std::string("sen ") + hcgRegister + "=1";
    // Two rows on either side of the switch pin its exact position: with hcg 70, gain 69 sends
    // "off" with [45 00], and gain 70 sends "on" with [00 00].
    return {
        {0, 0, false, 0, held(hold, {off, token(code, 0)})},
        {0, hcg - 1, false, 0, held(hold, {off, token(code, hcg - 1)})},
        {0, hcg, false, 0, held(hold, {on, token(code, 0)})},  // high conversion gain: counted from it
        {0, top, false, 0, held(hold, {on, token(code, top - hcg)})},
    };
}

// gtest names a case by its class.
void PrintTo(const WireClass& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const WireClass kClasses[] = {
    {"IMX294", 0x2944, kFpga, "302B",
     // The program, then the mode lists in the IMX492's bin-2 set and the readout list's first.
     {{0x2944, kFpga, kSensorReset, 92 + 96 + 21, "sen 303C=3", "sen 307B=2B",
       Tokens{"sen 30E2=0", "sen 30DD=1", "sen 3035=1", "sen 35E5=9A", "sen 3000=0"} + kStop294 +
           Tokens{"fpga 0=1", "fpga 25=1", "fpga 8=[00 00 12 00]"}},
      {0x2945, kFpga, kSensorReset, 92 + 96, "sen 303C=3", "sen 3375=90",  // the unbinned set
       Tokens{"sen 30E2=0", "sen 30DD=1", "sen 3035=1", "sen 35E5=9A", "sen 3000=0"} + kStop294 +
           Tokens{"fpga 0=1", "fpga 25=0", "fpga 8=[00 00 12 00]"}}},
     {kStart294, kStop294, 0xA0, false, {"sen 3111=0", "stream=1 !"},
      {"fpga 0=0", "sen 3000=11", "sen 35E5=90", "sen 310B=11", "stream=0 !"}},
     // trunc(2048 (1 - 10^(-g'/200))); the IMX492 unbinned never below 11 dB.
     {{0, 0, false, 0, held("302B", {"sen 3092=0", "sen 300A=[00 00]"})},
      {0, 119, false, 0, held("302B", {"sen 3092=0", "sen 300A=[F7 05]"})},
      {0, 120, false, 0, held("302B", {"sen 3092=1", "sen 300A=[00 00]"})},
      {0, 400, false, 0, held("302B", {"sen 3092=1", "sen 300A=[AE 07]"})},
      {0x2945, 0, false, 0, held("302B", {"sen 3092=0", "sen 300A=[BE 05]"})},
      {0x2945, 0, false, 0, held("302B", {"sen 3092=0", "sen 300A=[00 00]"}), 2}},
     {{false, 0, 250, {"sen 3042=FA"}}},
     // 207 line periods of 10.35 µs (the width's floor); frames in line pairs from 1436.
     {4144, 2824, "302C", {"sen 3084=[E9 02]", "sen 3086=[E9 02]"}, "", 0,
      {{"short", 1000, false, false, 207, 2845, 2942, 0,
        {"sen 36BC=[E2 05]", "sen 332C=[E2 05]", "sen 334A=[E2 05]", "sen 35B6=[E2 05]", "sen 35B8=[DD 05]"}},
       {"just short of a second: the added lines at their limit", 999999, false, false, 207, 5, 96623, 0,
        {"sen 36BC=[FF FF]", "sen 332C=[FF FF]", "sen 334A=[FF FF]", "sen 35B6=[FF FF]", "sen 35B8=[FA FF]"}},
       {"one second: long", 1000000, true, false, 207, 5, 1436, 1,
        {"sen 36BC=[00 00]", "sen 332C=[00 00]", "sen 334A=[00 00]", "sen 35B6=[00 00]", "sen 35B8=[00 00]"}}},
      2},
     {"sen 3111=1", "fpga 6=2", "fpga 6=6"}, {"fpga 6=2", "fpga 6=0", "sen 3111=0"}, -81},
    // No register hold: each value taken as it comes. Its exposure cases are its own.
    {"IMX183", 0x1831, kFpga, "",
     {{0x1831, kFpga, kSensorReset, 29, "sen 0058=37", "sen 03D0=1", kStop183 + Tokens{"fpga 0=1", "fpga 25=0"}}},
     streamStalled(kStart183, kStop183),
     {{0, 0, false, 0, {"sen 0009=[00 00]"}},    // the minimum, also the conversion-gain switch point 0
      {0, 116, false, 0, {"sen 0009=[E5 05]"}},  // unity gain, code 1509
      {0, 270, false, 0, {"sen 0009=[A4 07]"}}}, // the maximum, code 1956
     // The same value at either depth.
     {{false, 0, 40, {"sen 0045=28"}}, {true, 0, 250, {"sen 0045=FA"}}},
     {5544, 3684, "000B", {}, "", 0, {}},
     {"sen 0000=10", "fpga 6=2", "fpga 6=6"}, {"fpga 6=2", "sen 0000=0", "fpga 6=0"}, -152},

    {"IMX178", 0x1780, kFpga, "3007",
     {{0x1780, kFpga, kSensorReset, 73, "sen 3009=1", "sen 317A=40",
       Tokens{"fpga 0=0", "sen 3000=7", "stream=0", "fpga 0=1", "fpga 25=1", "fpga 8=[00 00 11 00]"}},
      {0x1781, kFpga, kSensorReset, 73, "sen 3009=1", "sen 317A=40",
       Tokens{"fpga 0=0", "sen 3000=7", "stream=0", "fpga 0=1", "fpga 25=0", "fpga 8=[00 00 11 00]"}}},
     {{"stream=1", "sen 3000=6", "sen 3000=0", "fpga 0=10"}, {"fpga 0=0", "sen 3000=7", "stream=0"}, 0xB0, false,
      {"stream=1", "sen 3000=6 !"}, {"fpga 0=0", "sen 3000=7 !"}},
     {{0, 0, false, 0, held("3007", {"sen 301B=0", "sen 301F=[00 00]"})},
      {0, 29, false, 0, held("3007", {"sen 301B=0", "sen 301F=[1D 00]"})},
      {0, 30, false, 0, held("3007", {"sen 301B=1E", "sen 301F=[00 00]"})},  // counted from the switch
      {0, 510, false, 0, held("3007", {"sen 301B=1E", "sen 301F=[E0 01]"})}},
     {{true, 0, 1500, held("3007", {"sen 3015=[DC 05]"})},
      {false, 0, 1500, held("3007", {"sen 3015=[5D 00]"})}},  // in steps of the 10-bit readout
     {3096, 2078, "3034", {}, "", 0,
      {{"short", 1000, false, false, 152, 2071, 2203, 0},
       {"just short of a second", 999999, false, false, 152, 8, 131587, 0},
       {"one second: long", 1000000, true, false, 152, 8, 2109, 1},
       {"long", 2000000, true, false, 152, 8, 2109, 1},
       {"triggered: the FPGA times it with the shutter", 1000, false, true, 152, 2071, 2203, 3}}},
     {"fpga 6=2"}, {"fpga 6=0"}, -52},

    {"IMX224", 0x2242, kFpga, "3001",
     {{0x2242, kFpga, kSensorReset, 42, "sen 3003=1", "sen 3122=20", kStop + Tokens{"fpga 0=1", "fpga 25=1"}}},
     streamStalled(kStart, kStop),
     {{0, 0, false, 0, held("3001", {"sen 3009=0", "sen 3014=[00 00]"})},
      {0, 59, false, 0, held("3001", {"sen 3009=0", "sen 3014=[3B 00]"})},
      {0, 60, false, 0, held("3001", {"sen 3009=10", "sen 3014=[00 00]"})},
      {0, 780, false, 0, held("3001", {"sen 3009=10", "sen 3014=[D0 02]"})}},
     {{true, 0, 500, held("3001", {"sen 300A=[F4 01]"})}, {false, 0, 500, held("3001", {"sen 300A=[7D 00]"})}},
     // Without frame memory a long frame period lets the line take the link's three-line share.
     {1304, 976, "3020", {}, "", 0,
      {{"short", 1000, false, false, 131, 838, 992, 0},
       {"just short of a second", 999999, false, false, 215, 2, 93026, 0},
       {"one second: long", 1000000, true, false, 215, 2, 992, 1},
       {"no trigger input: trigger mode changes nothing", 1000, false, true, 131, 838, 992, 0}}},
     kFpgaLowPower, kFpgaWake, 287},

    {"IMX249", 0x2493, kFpga, "020C",
     {{0x2493, kFpga, kSensorReset, 24, "sen 0292=10", "sen 02A2=80",
       Tokens{"fpga 0=0", "sen 0200=1", "stream=0", "fpga 0=1", "fpga 25=0", "fpga 8=[00 00 0B 00]"}}},
     streamStalled({"stream=1", "sen 0200=0", "fpga 0=10"}, {"fpga 0=0", "sen 0200=1", "stream=0"}),
     {{0, 0, false, 0, held("020C", {"sen 0404=[00 00]"})}, {0, 480, false, 0, held("020C", {"sen 0404=[E0 01]"})}},
     {{true, 0, 500, held("020C", {"sen 0458=[F4 01]"})}, {false, 0, 500, held("020C", {"sen 0458=[7D 00]"})}},
     {1936, 1216, "029A", {}, "", 0, {}},  // its exposure switches a register block: Imx249WireTest
     kFpgaLowPower, kFpgaWake, 99},

    {"IMX428", 0x4281, kFpga, "3034",
     {{0x4281, kFpga, kResetFirst, 159, "sen 3220=50", "sen 351E=80", kStop + Tokens{"fpga 25=0"}}},
     kStopStalled, directGain("3034", "3510", 70, 550, "3514"),
     {{false, 0, 1000, held("3034", {"sen 35C0=[E8 03]"})}},
     {3216, 2208, "3240", {}, "", 0,
      {{"short", 1000, false, false, 173, 2141, 2256, 0},
       {"just short of a second", 999999, false, false, 173, 12, 115618, 0},
       {"one second: long", 1000000, true, false, 173, 12, 2256, 1}}},
     kFpgaLowPower, kFpgaWake, -200},

    {"IMX429", 0x4291, kFpga, "3034",
     {{0x4291, kFpga, kResetFirst, 94, "sen 3220=50", "sen 343A=20", kStop + Tokens{"fpga 25=0"}}},
     kStopStalled, directGain("3034", "3510", 70, 550, "3514"),
     {{false, 0, 1000, held("3034", {"sen 35C0=[E8 03]"})}},
     {1944, 1472, "3240", {}, "", 0,
      {{"short", 1000, false, false, 161, 1390, 1514, 0},
       {"just short of a second", 999999, false, false, 161, 8, 124231, 0},
       {"one second: long", 1000000, true, false, 161, 8, 1514, 1}}},
     kFpgaLowPower, kFpgaWake, -200},

    {"IMX432", 0x4321, kFpga, "3034",
     {{0x4321, kFpga, kResetFirst, 173, "sen 3220=50", "sen 356A=4", kStop + Tokens{"fpga 25=0"}}},
     kStopStalled,
     // Below 32 dB the gain alone: no exposure change.
     {{0, 0, false, 0, held("3034", {"sen 3510=0", "sen 3514=[00 00]"})},
      {0, 144, false, 0, held("3034", {"sen 3510=0", "sen 3514=[90 00]"})},
      {0, 145, false, 0, held("3034", {"sen 3510=1", "sen 3514=[00 00]"})},
      {0, 320, false, 0, held("3034", {"sen 3510=1", "sen 3514=[AF 00]"})}},
     {{false, 0, 1000, held("3034", {"sen 35C0=[E8 03]"})}},
     // At low gain the readout is fast while the frame rate stays above 85 fps.
     {1608, 1104, "3240", {}, "", 0,
      {{"short, fast readout", 1000, false, false, 135, 1029, 1176, 0, {"sen 3221=20", "sen 3225=20"}},
       {"just short of a second, slow readout", 999999, false, false, 196, 12, 102052, 0,
        {"sen 3221=16", "sen 3225=16"}},
       {"one second: long", 1000000, true, false, 196, 12, 1176, 1, {"sen 3221=16", "sen 3225=16"}}}},
     kFpgaLowPower, kFpgaWake, -200},

    {"IMX462", 0x4620, kFpga, "3001",
     {{0x4620, kFpga, kResetFirst, 59, "sen 3003=1", "sen 315F=1F",
       Tokens{"fpga 8=[00 00 07 00]"} + kStop + Tokens{"fpga 25=1"}},
      {0x2901, kFpga, kResetFirst, 59, "sen 3003=1", "sen 315F=1F",
       Tokens{"fpga 8=[00 00 07 00]"} + kStop + Tokens{"fpga 25=0"}}},
     streamStalled(kStart, kStop),
     // 16-bit: the 12-bit readout bit stays in 0x3009; codes in 0.3 dB stay within 0..240.
     {{0x4620, 0, true, 0, held("3001", {"sen 3009=1", "sen 3014=0"})},
      {0x4620, 79, true, 0, held("3001", {"sen 3009=1", "sen 3014=1A"})},
      {0x4620, 80, true, 0, held("3001", {"sen 3009=11", "sen 3014=0"})},
      {0x4620, 800, true, 0, held("3001", {"sen 3009=11", "sen 3014=F0"})},
      {0x2901, 59, true, 0, held("3001", {"sen 3009=1", "sen 3014=13"})},
      {0x2901, 60, true, 0, held("3001", {"sen 3009=11", "sen 3014=0"})},
      {0x2901, 780, true, 0, held("3001", {"sen 3009=11", "sen 3014=F0"})}},
     {{true, 0, 500, held("3001", {"sen 300A=[F4 01]"})}, {false, 0, 500, held("3001", {"sen 300A=[7D 00]"})}},
     {1944, 1096, "3020", {}, "", 0,
      {{"short", 1000, false, false, 132, 962, 1115, 0},
       {"just short of a second", 999999, false, false, 132, 1, 151517, 0},
       {"one second: long", 1000000, true, false, 132, 1, 1115, 1},
       {"long", 2000000, true, false, 132, 1, 1115, 1},
       {"triggered: the FPGA times it with the shutter", 1000, false, true, 132, 962, 1115, 3}}},
     kFpgaLowPower, kFpgaWake, 287},

    {"IMX464", 0x4640, kFpga, "3001",
     {{0x4640, kFpga, kSensorReset, 86, "sen 3004=4", "sen 3205=1",
       kStop + Tokens{"fpga 0=1", "fpga 25=1", "fpga 8=[00 00 16 00]"}}},
     streamStalled({"stream=1", "sen 3004=4", "sen 3004=0", "sen 3000=0", "fpga 0=10"}, kStop),
     {{0, 0, false, 0, held("3001", {"sen 3019=0", "sen 30E8=[00 00]"})},
      {0, 82, false, 0, held("3001", {"sen 3019=0", "sen 30E8=[1B 00]"})},
      {0, 83, false, 0, held("3001", {"sen 3019=1", "sen 30E8=[00 00]"})},
      {0, 650, false, 0, held("3001", {"sen 3019=1", "sen 30E8=[BD 00]"})}},  // the top: 189
     {{false, 0, 250, held("3001", {"sen 3302=[FA 00]"})}},
     {2712, 1538, "3058", {}, "", 0,
      {{"short", 1000, false, false, 130, 1516, 1670, 0},
       {"just short of a second", 999999, false, false, 130, 3, 153849, 0},
       {"one second: long", 1000000, true, false, 130, 3, 1573, 1},
       {"triggered: the FPGA times it with the shutter", 1000, false, true, 130, 1516, 1670, 3}}},
     kFpgaLowPower, kFpgaWake, 287},

    {"IMX568", 0x5681, kFpga, "3034",
     {{0x5681, kFpga, kResetFirst, 68, "sen 3014=5", "sen 3340=40", kStop + Tokens{"fpga 25=0"}}},
     kStopStalled,
     {{0, 0, false, 0, held("3034", {"sen 3514=[00 00]"})}, {0, 480, false, 0, held("3034", {"sen 3514=[E0 01]"})}},
     {{true, 0, 1000, held("3034", {"sen 35B4=[E8 03]"})}, {false, 0, 1000, held("3034", {"sen 35B4=[3E 00]"})}},
     // The line clock is trunc(74.25 · 4.8) - 1; the shutter line never below 42 + 4.
     {2472, 2064, "3240", {"sen 30D8=[63 01]"}, "", 0,
      {{"short", 1000, false, false, 96, 2558, 2766, 0},
       {"just short of a second", 999999, false, false, 96, 46, 208379, 0},
       {"one second: long", 1000000, true, false, 96, 46, 2216, 1}}},
     {}, {}, -200},

    {"IMX585", 0x5854, 2, "3001",
     {{0x5851, 16, kResetFirst, 218, "sen 3458=0", "sen 3A34=3",
       Tokens{"sen 3014=1", "sen 3040=7", "sen 3015=5", "sen 3018=14", "sen 3081=2"} + kStop + Tokens{"fpga 25=0"}},
      {0x5850, 17, kResetFirst, 218, "sen 3458=0", "sen 3A34=3",
       Tokens{"sen 3014=1", "sen 3040=7", "sen 3015=5", "sen 3018=14", "sen 3081=2"} + kStop +
           Tokens{"fpga 25=1", "fpga 50=[21 B4]", "fpga 52=[E0 0F]"}}},  // and the HDR merge
     {kStart, kStop, 0xB0, false, {"stream=1", "sen 3000=0 !"}, {"fpga 0=0", "sen 3000=1 !"}},
     // The fine stage below 4.6 dB, then (g - 45) / 3, from the switch (g - 198) / 3; in
     // HDR the fine stage up to 7.2 dB, then (g - 72) / 3 capped at 50 dB, no switch.
     {{0, 0, false, 0, Tokens{"sen 423D=A6", "sen 3030=0"} + held("3001", {"sen 306C=[00 00]"})},
      {0, 45, false, 0, Tokens{"sen 423D=80", "sen 3030=0"} + held("3001", {"sen 306C=[00 00]"})},
      {0, 46, false, 0, Tokens{"sen 423D=80", "sen 3030=0"} + held("3001", {"sen 306C=[00 00]"})},
      {0, 209, false, 0, Tokens{"sen 423D=80", "sen 3030=0"} + held("3001", {"sen 306C=[36 00]"})},
      {0, 210, false, 0, Tokens{"sen 423D=80", "sen 3030=1"} + held("3001", {"sen 306C=[04 00]"})},
      {0, 750, false, 0, Tokens{"sen 423D=80", "sen 3030=1"} + held("3001", {"sen 306C=[B8 00]"})},
      {0, 0, true, 2, Tokens{"sen 423D=B6", "sen 3030=0"} + held("3001", {"sen 306C=[00 00]"})},
      {0, 72, true, 2, Tokens{"sen 423D=80", "sen 3030=0"} + held("3001", {"sen 306C=[00 00]"})},
      {0, 73, true, 2, Tokens{"sen 423D=80", "sen 3030=0"} + held("3001", {"sen 306C=[00 00]"})},
      {0, 500, true, 2, Tokens{"sen 423D=80", "sen 3030=0"} + held("3001", {"sen 306C=[8E 00]"})},
      {0, 750, true, 2, Tokens{"sen 423D=80", "sen 3030=0"} + held("3001", {"sen 306C=[8E 00]"})}},
     {{true, 0, 20, held("3001", {"sen 30DC=[14 00]"})},
      {true, 2, 250, held("3001", {"sen 30DC=[FA 00]"}) + Tokens{"fpga 54=[0C 54]"}}},  // trunc(250 · 86.07)
     {3856, 2180, "3050", {}, "fpga 40=[18 00]", 16095,
      {{"short", 10000, false, false, 145, 1640, 3018, 0},
       {"just short of a second", 999999, false, false, 145, 8, 137938, 0},
       {"one second: long", 1000000, true, false, 145, 8, 2220, 1},
       {"long", 2000000, true, false, 145, 8, 2220, 1},
       {"short, triggered: the FPGA times it with the shutter", 10000, false, true, 145, 1640, 3018, 3}}},
     kFpgaLowPower, kFpgaWake, -153},

    {"IMX662", 0x6620, kFpga, "3001",
     {{0x6620, kFpga, kSensorReset, 89, "sen 3458=0", "sen 3675=10", kStop + Tokens{"fpga 0=1", "fpga 25=1"}},
      {0x6621, kFpga, kSensorReset, 89, "sen 3458=0", "sen 3675=10", kStop + Tokens{"fpga 0=1", "fpga 25=0"}}},
     {kStart, kStop, 0xC0, false, {"stream=1", "sen 3000=0", "fpga 0=10 !"}, {"fpga 0=0 !"}},
     // The protected range register first: the upper range from 45.4 dB counts from 21.9 dB.
     {{0, 0, false, 0, Tokens{"prot 3C45=3A"} + held("3001", {"sen 3030=0", "sen 3070=[00 00]"})},
      {0, 209, false, 0, Tokens{"prot 3C45=3A"} + held("3001", {"sen 3030=0", "sen 3070=[45 00]"})},
      {0, 210, false, 0, Tokens{"prot 3C45=3A"} + held("3001", {"sen 3030=1", "sen 3070=[13 00]"})},
      {0, 453, false, 0, Tokens{"prot 3C45=3A"} + held("3001", {"sen 3030=1", "sen 3070=[64 00]"})},
      {0, 454, false, 0, Tokens{"prot 3C45=20"} + held("3001", {"sen 3030=1", "sen 3070=[4E 00]"})},
      {0, 800, false, 0, Tokens{"prot 3C45=20"} + held("3001", {"sen 3030=1", "sen 3070=[C1 00]"})}},
     {{false, 0, 500, held("3001", {"sen 30DC=[F4 01]"})}},
     {1936, 1100, "3050", {}, "", 0,
      {{"short", 1000, false, false, 73, 1244, 1518, 0},
       {"just short of a second", 999999, false, false, 73, 4, 273976, 0},
       {"one second: long", 1000000, true, false, 73, 4, 1138, 1},
       {"long", 2000000, true, false, 73, 4, 1138, 1},
       {"triggered: the FPGA times it with the shutter", 1000, false, true, 73, 1244, 1518, 3}}},
     {}, {}, 315},

    {"IMX664", 0x6640, kFpga, "3001",
     {{0x6640, kFpga, kSensorReset, 129, "sen 3458=0", "sen 3764=A0", kStop + Tokens{"fpga 0=1", "fpga 25=1"}}},
     streamStalled(kStart, kStop),
     {{0, 0, false, 0, held("3001", {"sen 3030=0", "sen 3070=[00 00]"})},
      {0, 179, false, 0, held("3001", {"sen 3030=0", "sen 3070=[3B 00]"})},
      {0, 180, false, 0, held("3001", {"sen 3030=1", "sen 3070=[09 00]"})},  // (g - 153) / 3
      {0, 800, false, 0, held("3001", {"sen 3030=1", "sen 3070=[D7 00]"})}},
     {{false, 0, 500, held("3001", {"sen 30DC=[F4 01]"})}},
     // The full frame, 8-bit: 126 line periods of 6.3 µs, 1594 lines at least, the
     // shutter one line before the exposure and never below 8.
     {2704, 1540, "3050", {}, "", 0,
      {{"short", 1000, false, false, 126, 1560, 1720, 0},
       {"just short of a second", 999999, false, false, 126, 8, 158739, 0},
       {"one second: long", 1000000, true, false, 126, 8, 1594, 1}}},
     kFpgaLowPower, kFpgaWake, 123},

    {"IMX678", 0x6780, kFpga, "3001",
     {{0x6781, kFpga, kSensorReset, 358, "sen 3458=0", "sen 3D54=10", kStop + Tokens{"fpga 0=1", "fpga 25=0"}}},
     streamStalled(kStart, kStop),
     {{0, 109, false, 0, held("3001", {"sen 3030=0", "sen 3070=[24 00]"})},
      {0, 110, false, 0, held("3001", {"sen 3030=1", "sen 3070=[09 00]"})},  // (g - 83) / 3
      {0, 750, false, 0, held("3001", {"sen 3030=1", "sen 3070=[DE 00]"})}},
     {{false, 0, 500, held("3001", {"sen 30DC=[F4 01]"})}},
     {3856, 2180, "3050", {}, "", 0,
      {{"short", 1000, false, false, 145, 2879, 3017, 0},
       {"just short of a second", 999999, false, false, 145, 3, 137934, 0},
       {"one second: long", 1000000, true, false, 145, 3, 2220, 1}}},
     kFpgaLowPower, kFpgaWake, 123},
};
// clang-format on

class EveryClassWire : public HoldSensorWire, public testing::WithParamInterface<WireClass> {
  protected:
    // Opens the row's model anew for each test. A fatal failure in open() during SetUp keeps gtest
    // from running the test body, so the bodies can rely on `sensor` being set.
    void SetUp() override { open(GetParam().pid, GetParam().fpgaVersion); }
    // Builds the expected shutter write, low byte first, in the register's width. For the IMX178,
    // 2071 = 0x0817 gives the bytes 17, 08, 00.
    std::string shutterToken(uint32_t s) const {
        std::vector<uint8_t> bytes;
        for (unsigned i = 0; i < GetParam().exposure.shutterBytes; ++i)
            bytes.push_back(uint8_t(s >> (8 * i)));
        return "sen " + GetParam().exposure.shutterRegister + "=" + hexBytes(bytes);
    }
};

// Slices the traffic of CamInit into head, program and tail by their expected sizes. For the
// IMX178 that is 2 + 73 + 6 = 81 tokens, with the program's first row at index 2 and its last at
// index 74.
TEST_P(EveryClassWire, InitProgramsTheSensorAndLeavesItStopped) {
    for (const InitCase& c : GetParam().init) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pid);
        // Replaces the camera that SetUp opened, so that each case starts from a fresh model with
        // its traffic cleared.
        open(c.pid, c.fpgaVersion);
        // Set by hand so that the check at the end proves that a successful init clears it;
        // otherwise the next CamStart would send a stop first.
        sensor->needRestart = true;
        EXPECT_TRUE(sensor->CamInit());
        const Tokens t = sent();
        // Fatal on purpose: the slices and indexes below would run outside the list if the count
        // were wrong.
        ASSERT_EQ(t.size(), c.head.size() + c.rows + c.tail.size());
        EXPECT_EQ(Tokens(t.begin(), t.begin() + long(c.head.size())), c.head);
        EXPECT_EQ(t[c.head.size()], c.first);
        EXPECT_EQ(t[c.head.size() + c.rows - 1], c.last);
        EXPECT_EQ(Tokens(t.end() - long(c.tail.size()), t.end()), c.tail);
        EXPECT_FALSE(sensor->needRestart);
    }
}

// CamInit must notice the closed camera before it sends its first request, not merely report the
// failure of that request.
TEST_P(EveryClassWire, InitOnAClosedCameraFailsWithoutTraffic) {
    for (const InitCase& c : GetParam().init) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pid);
        open(c.pid, c.fpgaVersion);
        sensor->CloseCamera();
        // Drops whatever closing the camera sent, so that the traffic checked below comes from
        // CamInit alone.
        model().clearTraffic();
        EXPECT_FALSE(sensor->CamInit());
        EXPECT_TRUE(model().traffic().empty());
    }
}

// Walks needRestart through its life: a failed start or stop sets it, a start that finds it set
// sends the stop first, and a start that gets through clears it.
TEST_P(EveryClassWire, StartAndStopFollowTheRestartProtocol) {
    const Streaming& s = GetParam().streaming;
    EXPECT_TRUE(sensor->CamStart());
    EXPECT_TRUE(sensor->CamStop());
    // The traffic adds up until clearTraffic(), so one comparison covers both calls and their
    // order.
    EXPECT_EQ(sent(), s.start + s.stop);

    model().clearTraffic();
    model().stall(s.stalled);
    // For rows whose stop fails this is a second CamStop in a row. It still sends its writes, so
    // stopping a stopped camera is not skipped.
    EXPECT_FALSE(s.stopFails ? sensor->CamStop() : sensor->CamStart());
    EXPECT_EQ(sent(), s.failed);
    EXPECT_TRUE(sensor->needRestart);
    model().clearTraffic();
    // The request is still refused, so the stop that precedes the restart fails, no start token
    // may follow it, and the flag must survive for the next attempt.
    EXPECT_FALSE(sensor->CamStart()) << "its stop fails too";
    EXPECT_EQ(sent(), s.again);
    EXPECT_TRUE(sensor->needRestart);

    // Lifts the refusal. The next start then sends the complete stop and the complete start, even
    // though part of the stop had already gone through before.
    model().stall(s.stalled, false);
    model().clearTraffic();
    EXPECT_TRUE(sensor->CamStart());
    EXPECT_EQ(sent(), s.stop + s.start);
    EXPECT_FALSE(sensor->needRestart);
    model().clearTraffic();
    EXPECT_TRUE(sensor->CamStart());
    EXPECT_EQ(sent(), s.start) << "no stop once a start went through";
}

// Checks the exact writes of CamGainSet at the edges of each code range, for the class's model and
// for others that the rows name.
TEST_P(EveryClassWire, GainCodes) {
    uint16_t pid = GetParam().pid;
    for (const GainCase& c : GetParam().gains) {
        SCOPED_TRACE(testing::Message() << std::hex << (c.pid ? c.pid : pid) << std::dec << " gain " << c.gain
                                        << (c.wide ? " 16-bit" : "") << " mode " << c.mode);
        // Reopens only when the model changes and remembers which one is open, so consecutive rows
        // for one model share a camera. The new model gets open()'s default FPGA version, not the
        // row's.
        if (c.pid && c.pid != pid) open(pid = c.pid);
        // Dividing by the binning keeps the sensor area at 256 × 128 pixels: with hard binning 2
        // the image is 128 × 64.
        setGeometry(256 / c.hard, 128 / c.hard, 1, c.hard, c.wide, c.mode);
        EXPECT_TRUE(sensor->CamResolutionSet());
        // The resolution call sends writes of its own. They are cleared here so that the
        // comparison sees the gain writes alone.
        model().clearTraffic();
        EXPECT_TRUE(sensor->CamGainSet(c.gain));
        EXPECT_EQ(sent(), c.sent);
    }
}

// Unlike the gain test, this one does not call CamResolutionSet: depth and mode are taken from the
// fields that setGeometry fills.
TEST_P(EveryClassWire, BlackLevel) {
    for (const OffsetCase& c : GetParam().offsets) {
        SCOPED_TRACE(testing::Message() << c.offset << (c.wide ? " 16-bit" : " 8-bit") << " mode " << c.mode);
        setGeometry(256, 128, 1, 1, c.wide, c.mode);
        model().clearTraffic();
        EXPECT_TRUE(sensor->CamOffSet(c.offset));
        EXPECT_EQ(sent(), c.sent);
    }
}

// Checks the hold block token by token, then reads the FPGA timing back from the model's
// registers, where numbers are easier to compare than tokens.
TEST_P(EveryClassWire, ExposureProgramsTheHeldShutterAndTheFpga) {
    const Exposure& e = GetParam().exposure;
    // Must come before the hold tokens are built, since the IMX183 has no hold register to name.
    if (e.cases.empty()) GTEST_SKIP() << "its exposure registers are pinned by its own tests";
    for (const ExposureCase& c : e.cases) {
        SCOPED_TRACE(c.name);
        setGeometry(e.width, e.height, 1, 1);
        EXPECT_TRUE(sensor->CamResolutionSet());
        // CamExpTimeSet takes no arguments and works from these fields, so they must be set before
        // the call. The resolution comes earlier still, because the line and frame lengths depend
        // on it.
        sensor->exposure = c.exposure;
        sensor->isLongExposure = c.isLong;
        sensor->triggerModeOn = c.trigger;
        model().clearTraffic();
        EXPECT_TRUE(sensor->CamExpTimeSet());
        // The whole block sits between hold on and hold off. For the IMX294 it is 1 + 5 + 1 + 2 +
        // 1 = 10 tokens; for a class with the shutter alone it is 3.
        const Tokens inHold = held(GetParam().hold, c.before + Tokens{shutterToken(c.shutter)} + e.after);
        const Tokens t = sent();
        // Then pacing, line and frame, exposure mode, exposure time.
        ASSERT_EQ(t.size(), inHold.size() + 4);
        EXPECT_EQ(Tokens(t.begin(), t.begin() + long(inHold.size())), inHold);
        if (!e.gpif.empty()) {
            EXPECT_EQ(t[inHold.size()], e.gpif);
        }
        // Two bytes from register 20 hold the line length, and three from register 22 the frame
        // length, which needs them: the IMX568 reaches 208379 lines, more than 16 bits can carry.
        EXPECT_EQ(fpgaLE(model(), 20, 2), c.linePeriods);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.mode);
        // The FPGA takes the exposure in units of 6.4 µs, cut to a whole number: 1000 µs is 156.25
        // and is written as 156. The expected value repeats the float arithmetic, so both sides
        // round alike.
        EXPECT_EQ(fpgaLE(model(), 32, 4), uint32_t(float(c.exposure) / 6.4f));
        if (e.readout) {
            EXPECT_EQ(sensor->frameReadoutTime, e.readout);
        }
        // A shutter or frame write outside the hold could take effect a frame apart from the
        // others. GainCodes has no such check, as the IMX585 rows expect two writes ahead of their
        // hold.
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

// Compares the writes into and out of low power, then repeats the way in with FPGA requests
// refused.
TEST_P(EveryClassWire, LowPower) {
    const WireClass& w = GetParam();
    EXPECT_TRUE(sensor->CamLowPowerSet(true));
    EXPECT_EQ(sent(), w.lowPowerOn);
    model().clearTraffic();
    EXPECT_TRUE(sensor->CamLowPowerSet(false));
    EXPECT_EQ(sent(), w.lowPowerOff);
    EXPECT_TRUE(sensor->CamLongExpFinishOpt()) << "no link recovery";
    model().stall(0xC0);
    // A class with an empty list sends no request that could be refused, so it must report
    // success; the others must report failure.
    EXPECT_EQ(sensor->CamLowPowerSet(true), w.lowPowerOn.empty()) << "a refused FPGA request is a failure";
}

// The zeros after the first value expose a reading taken from the wrong place or averaged over the
// four.
TEST_P(EveryClassWire, TemperatureIsTheFirstValueOrFailure) {
    const int16_t t[4] = {GetParam().temperature, 0, 0, 0};
    model().setTemperatures(t);
    EXPECT_FLOAT_EQ(sensor->CamTemperatureGet(), float(GetParam().temperature) / 10);
    model().stall(0xA8);
    // -300 °C lies below absolute zero, so a caller can tell the failure value from a real
    // reading.
    EXPECT_FLOAT_EQ(sensor->CamTemperatureGet(), -300.0f);
}

INSTANTIATE_TEST_SUITE_P(HoldSensorWire, EveryClassWire, testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

// Classes whose window start goes to the sensor in steps of 4 pixels, 12 at bin 3 and
// 8 at bin 4, the window's size in sensor pixels.
struct StepWindow {
    const char* name;
    uint16_t pid;
    // Addresses of four 16-bit registers, given per class because the order in which they lie in
    // the sensor differs: the IMX178 has x, width, y, height, the IMX224 y, height, x, width.
    uint16_t x, y, width, height;  // their registers
    // Both affect what the sensor is told, not what the FPGA expects: the width register has a
    // lower limit, and the height register gets lines on top of the image's own.
    uint32_t minWidth, extraLines;
    // Compared as one 32-bit value read from FPGA register 8. The IMX224's has 4 in its low half
    // and 7 in its high half.
    uint32_t crop;  // the FPGA's fixed crop, 0: not pinned
};

// Without this gtest would print a failing row as raw bytes.
void PrintTo(const StepWindow& c, std::ostream* os) {
    *os << c.name;
}

const StepWindow kStepWindows[] = {
    {"IMX178", 0x1780, 0x319C, 0x31A0, 0x319E, 0x31A2, 84, 2, 0},  // at least 84 wide, two lines more
    {"IMX224", 0x2242, 0x303C, 0x3038, 0x303E, 0x303A, 0, 0,
     0x00070004},  // the lead pixels and lines dropped
    {"IMX462", 0x4620, 0x3040, 0x303C, 0x3042, 0x303E, 0, 0, 0},
};

class StepWindowWire : public HoldSensorWire, public testing::WithParamInterface<StepWindow> {
  protected:
    // Runs once per test, so the cases below share one camera, and each must overwrite the window
    // that the case before it left behind.
    void SetUp() override { open(GetParam().pid); }
};

// Sets a window and its start through the public calls, then checks the result in three places:
// the class's own fields, the sensor's registers and the FPGA's.
TEST_P(StepWindowWire, WindowAndStart) {
    struct Case {
        uint8_t bin;
        uint32_t width;
        int32_t startX, startY;
        // Expected start in sensor pixels: the image start times the binning, with x rounded down
        // to its step and y left as it is. At bin 3, startX 5 gives 15 and then 12, while startY 2
        // gives 6.
        uint32_t sensorX, sensorY;
    };
    // The steps at bins 3 and 4 are multiples of both 4 and the binning, so the rounded start
    // still falls on a whole binned pixel.
    const Case cases[] = {
        {1, 100, 10, 7, 8, 7},                         // steps of 4
        {1, 40, 10, 7, 8, 7},                          // narrow
        {2, 100, 9, 3, 16, 6}, {3, 100, 5, 2, 12, 6},  // steps of 12
        {4, 100, 3, 1, 8, 4},                          // steps of 8
    };
    const StepWindow& w = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bin) << " " << c.width);
        // The binning is all software here, so the sensor reads the window at full size: 100 × 50
        // at bin 3 covers 300 × 150 sensor pixels.
        setGeometry(c.width, 50, c.bin, 1, false);
        sensor->startX = c.startX;
        sensor->startY = c.startY;
        model().clearTraffic();
        EXPECT_TRUE(sensor->CamResolutionSet());
        EXPECT_TRUE(sensor->CamStartPosSet());
        EXPECT_EQ(sensor->sensorStartX, c.sensorX);
        EXPECT_EQ(sensor->sensorStartY, c.sensorY);
        // The rounded start counted in binned pixels, which can differ from the start asked for:
        // at bin 3, startX 5 ends up as 12 / 3 = 4.
        EXPECT_EQ(sensor->hwStartX, c.sensorX / c.bin);
        EXPECT_EQ(sensor16(model(), w.x), c.sensorX);
        EXPECT_EQ(sensor16(model(), w.y), c.sensorY);
        // At width 40 the IMX178 must be given its minimum of 84 instead.
        EXPECT_EQ(sensor16(model(), w.width), std::max(c.width * c.bin, w.minWidth));
        EXPECT_EQ(sensor16(model(), w.height), 50u * c.bin + w.extraLines);
        if (w.crop) {
            EXPECT_EQ(fpgaLE(model(), 8, 4), w.crop);
        }
        // The FPGA still gets the requested width, 40 in that narrow case, even where the sensor
        // reads out more.
        EXPECT_EQ(fpgaLE(model(), 12, 2), c.width * c.bin);
        // The low four bits hold the binning less one, so bin 1 is stored as 0. The mask leaves
        // the register's upper bits out of the comparison.
        EXPECT_EQ(model().fpgaRegister(4) & 0x0F, c.bin - 1);
        // Size and start belong together: written outside the hold, they could reach the sensor in
        // different frames.
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(HoldSensorWire, StepWindowWire, testing::ValuesIn(kStepWindows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrs::test
