// Parts of vrs that need no camera: settling, the progress line, JSON text, SER
// fields and the choice of format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CameraSetup.h"
#include "JsonWriter.h"
#include "ProgressBar.h"
#include "ReachTracker.h"
#include "SerWriter.h"
#include "SettleTracker.h"

namespace vrs::cli {
namespace {

using client::ReachTracker;

// Drives single parts of vrs with made-up readings, times and camera properties, so that each
// result follows from the table beside it. The two trackers build up state from readings given in
// order of time and are asked for their verdict after the last one, so each case starts a new
// tracker. JsonWriter also builds up, through one chain of calls whose text is read at the end.
// The checks of ProgressBar, SerWriter and CameraSetup need no object: their answer depends on the
// arguments alone.
TEST(SettleTracker, SettlesOnlyAfterHoldingInTheBandAndMeasuresOvershoot) {
    struct Reading {
        double seconds, temperature;
    };
    const struct {
        const char* what;
        std::vector<Reading> readings;
        bool settled;
        // -1 if no reading was ever in the band. A hold that is still too short already has its
        // entry time here, as in the second case.
        double after;  // when it entered the band it stayed in
        // How far the temperature went past the target, seen from the side it started on: cooling
        // to -10.2 gives 0.2, warming to -9.7 gives 0.3.
        double overshoot;
    } cases[] = {
        {"straight down", {{0, 20}, {2, 5}, {4, -9.6}, {6, -10.2}, {8, -9.9}, {14, -10}}, true, 4, 0.2},
        {"not held long enough", {{0, 20}, {2, -10}, {4, -10.1}, {6, -10}}, false, 2, 0.1},
        {"a swing out restarts the hold", {{0, 20}, {2, -10}, {6, -11}, {8, -10}, {12, -10}}, false, 8, 1},
        {"held after the swing", {{0, 20}, {2, -10}, {6, -11}, {8, -10}, {18, -10.4}}, true, 8, 1},
        {"warming up to the target", {{0, -20}, {2, -10.3}, {12, -9.7}}, true, 2, 0.3},
        {"never there", {{0, 20}, {100, 10}}, false, -1, 0},
    };
    for (const auto& c : cases) {
        // The target is -10, the band 0.5 to either side, the hold 10 seconds. "Straight down"
        // enters at 4 s with -9.6 and is settled at 14 s. After the swing to -11 the hold counts
        // from 8 s, so 12 s is too early and 18 s is enough.
        SettleTracker t(-10, 0.5, 10);
        for (const Reading& r : c.readings) t.add(r.seconds, r.temperature);
        EXPECT_EQ(t.settled(), c.settled) << c.what;
        EXPECT_DOUBLE_EQ(t.settledAfter(), c.after) << c.what;
        EXPECT_NEAR(t.overshoot(), c.overshoot, 1e-9) << c.what;
    }
}

// Readings every 10 s from `from` to `to` seconds, the temperature falling `perStep`
// each time from `start`, at `power`.
struct CoolingRun {
    double from, to, start, perStep;
    int power;
};

// Three things keep the verdict away: a drive below the ceiling, a temperature that still falls,
// and a target already reached. In the case with the dip, the last run spans only 40 seconds since
// the window began again.
TEST(ReachTracker, OutOfReachOnlyAfterAWholeWindowAtTheCeilingWithoutFalling) {
    const struct {
        const char* what;
        std::vector<CoolingRun> runs;
        bool outOfReach;
    } cases[] = {
        {"flat at full power for a minute", {{0, 60, -5, 0, 100}}, true},
        {"flat at the ceiling less a step", {{0, 60, -5, 0.05, 95}}, true},
        {"flat for only fifty seconds", {{0, 50, -5, 0, 100}}, false},
        {"still falling at full power", {{0, 60, 0, 0.2, 100}}, false},
        {"flat, but below full power", {{0, 120, -5, 0, 90}}, false},
        {"a dip of the drive starts the window again",
         {{0, 40, -5, 0, 100}, {50, 50, -5, 0, 80}, {60, 100, -5, 0, 100}},
         false},
        {"at the target: reached, not out of reach", {{0, 120, -39.6, 0, 100}}, false},
    };
    for (const auto& c : cases) {
        // Readings at or below -39.5 count as reached, 95 is the lowest power that counts as the
        // ceiling, and the window is 60 seconds. A fall of 0.5 within it separates the cases: six
        // steps of 0.05 make 0.3, which is flat, and six of 0.2 make 1.2, which is falling.
        ReachTracker t(-40 + 0.5, 95, 60, 0.5);
        for (const CoolingRun& r : c.runs) {
            double temperature = r.start;
            // The end is included, so a run from 0 to 60 gives seven readings and just fills the
            // window.
            for (double s = r.from; s <= r.to; s += 10, temperature -= r.perStep)
                t.add(s, temperature, r.power);
        }
        EXPECT_EQ(t.outOfReach(), c.outOfReach) << c.what;
    }
}

// A short label is padded so that the bar starts in the same column; a longer one is followed by a
// single space. Filled cells round down: 0.9 of 4 cells is 3.6 and shows 3.
TEST(ProgressBar, FrameNumbersLeadTheLineAndKeepTheirSpace) {
    EXPECT_EQ(ProgressBar::render("exposing", 0.5, 10), "exposing    [#####     ]  50%");
    EXPECT_EQ(ProgressBar::render("frame 2/5 exposing", 0.5, 10), "frame 2/5 exposing [#####     ]  50%");
    // A negative fraction means that the progress is unknown, so dots stand in for the bar.
    EXPECT_EQ(ProgressBar::render("frame 12/20 downloading", -1, 10), "frame 12/20 downloading ...");
    EXPECT_EQ(ProgressBar::render("exposing", 0.25, 4, 45), "exposing    [#   ]  25%  45 s left");
    EXPECT_EQ(ProgressBar::render("exposing", 0.9, 4, 0.25), "exposing    [### ]  90%  0.2 s left");
}

TEST(ProgressBar, WithoutATerminalAnExposureSaysItsStartAndEveryTenSeconds) {
    const struct {
        // The exposure's length, then the span of elapsed time since the last call. A from of -1
        // means that nothing has been said yet, which brings out the starting line.
        double seconds, from, to;
        std::string lines;
    } cases[] = {
        {0.01, -1, 0, "frame 1/2 exposing 0.01 s\n"},  // a short one: its start only
        {0.01, 0, 0.01, ""},
        {35, -1, 0.05, "frame 1/2 exposing 35 s\n"},
        {35, 0.05, 9.99, ""},
        {35, 9.99, 21,
         "frame 1/2 exposing 10 of 35 s, 25 s left\nframe 1/2 exposing 20 of 35 s, 15 s left\n"},
        {35, 21, 35, "frame 1/2 exposing 30 of 35 s, 5.0 s left\n"},
        {30, 25, 30, ""},  // the end is the frame's own line
    };
    // A call writes a line for each multiple of ten seconds that it passes, so 9.99 to 21 yields
    // both 10 and 20. A multiple that is also the end of the exposure yields none.
    for (const auto& c : cases)
        EXPECT_EQ(ProgressBar::lines("frame 1/2 exposing", c.seconds, c.from, c.to), c.lines)
            << c.seconds << " from " << c.from << " to " << c.to;
}

TEST(JsonWriter, TextIsEscapedAndMembersSeparated) {
    JsonWriter j;
    j.beginObject()
        .value("name", "a \"b\" \\ c\n\x01")
        .value("n", 3)
        .value("x", 0.1)
        .value("nan", std::nan(""))
        .value("yes", true)
        .beginArray("list")
        .value(nullptr, 1)
        .value(nullptr, "two")
        .endArray()
        .beginObject("empty")
        .endObject()
        .endObject();
    EXPECT_EQ(j.text(),
              "{\"name\":\"a \\\"b\\\" \\\\ c\\n\\u0001\",\"n\":3,\"x\":0.1,\"nan\":null,\"yes\":true,"
              "\"list\":[1,\"two\"],\"empty\":{}}");
}

// The pattern decides the id only for raw frames: MONO8 from a camera with an RG pattern is still
// 0.
TEST(SerWriter, ColourIdsAndTimesAreSers) {
    const struct {
        _VRSImageFormat format;
        _VRSBayerPattern bayer;
        int32_t id;
    } cases[] = {
        {VRS_RAW16, VRS_BAYER_MONO, 0}, {VRS_RAW8, VRS_BAYER_RG, 8},   {VRS_RAW16, VRS_BAYER_GR, 9},
        {VRS_RAW8, VRS_BAYER_GB, 10},   {VRS_RAW16, VRS_BAYER_BG, 11}, {VRS_MONO8, VRS_BAYER_RG, 0},
        {VRS_RGB24, VRS_BAYER_RG, 101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerWriter::colourId(c.format, c.bayer), c.id) << c.format << c.bayer;
    using std::chrono::system_clock;
    EXPECT_EQ(SerWriter::ticks(system_clock::time_point{}),
              621355968000000000LL);  // 1970 in ticks from year 1
    // A tick is 100 nanoseconds, so 1500 ms add 15,000,000 to the count for 1970.
    EXPECT_EQ(SerWriter::ticks(system_clock::time_point(std::chrono::milliseconds(1500))),
              621355968000000000LL + 15000000LL);
}

// Builds just the properties that the format choice reads.
_VRSCameraProperties cameraWith(int bitDepth, bool colour, std::vector<_VRSImageFormat> formats) {
    _VRSCameraProperties p;
    // Clears the whole struct first, so that fields not set below are zero and not leftover
    // memory.
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.modelName, "Test camera");
    p.bitDepth = bitDepth;
    p.isColor = colour ? VRS_TRUE : VRS_FALSE;
    // The list in the struct has no length of its own: this entry marks its end and has to come
    // last.
    formats.push_back(VRS_FORMAT_END);
    for (size_t i = 0; i < formats.size(); ++i) p.imageFormats[i] = formats[i];
    return p;
}

// Native means RAW16 for more than 8 bits and RAW8 otherwise, as far as the camera offers it: the
// 12-bit camera that lists only RAW8 gets RAW8.
TEST(CameraSetup, TheDefaultFormatIsTheNativeDepthAndRefusalsSayWhy) {
    const _VRSCameraProperties deep = cameraWith(16, false, {VRS_RAW8, VRS_RAW16});
    const _VRSCameraProperties shallow = cameraWith(8, true, {VRS_RAW8, VRS_RAW16, VRS_RGB24, VRS_MONO8});
    const _VRSCameraProperties eightOnly = cameraWith(12, false, {VRS_RAW8});
    EXPECT_EQ(CameraSetup::nativeFormat(deep), VRS_RAW16);
    EXPECT_EQ(CameraSetup::nativeFormat(shallow), VRS_RAW8);
    EXPECT_EQ(CameraSetup::nativeFormat(eightOnly), VRS_RAW8);

    // RGB24 is missing from this camera's list too, but the lack of colour is the reason given, as
    // it tells the user more.
    EXPECT_EQ(CameraSetup::formatRefusal(deep, VRS_RGB24), "RGB24 needs a colour camera");
    EXPECT_EQ(CameraSetup::formatRefusal(deep, VRS_MONO8), "MONO8 is not a format of the Test camera");
    // No text means that the format is accepted.
    EXPECT_EQ(CameraSetup::formatRefusal(deep, VRS_RAW16), std::nullopt);
    EXPECT_EQ(CameraSetup::formatRefusal(shallow, VRS_RGB24), std::nullopt);
}

}  // namespace
}  // namespace vrs::cli
