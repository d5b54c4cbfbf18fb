// Every model of the register-hold sensor classes end to end: every bin and format
// pixel for pixel, regions as crops of the full frame at the start reported, flips,
// gain and black level in the pixels, video through changes, long exposures and the
// trigger input. One row a class; every model of it takes the class's shots.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

// What a long exposure leaves the sensor in while the FPGA times it.
enum class Rest { Undriven, LowPower, Awake };

struct PictureClass {
    const char* name;
    std::vector<uint16_t> models;  // the first takes the class's own cases
    bool sensorBin2;               // binning by 2 in the sensor, the user's switch
    int secondX;                   // the first region's start column
    std::pair<int, int> corner;    // a start the class clamps onto the sensor
    std::vector<int> gains;
    int hcg;        // -1: no conversion-gain switch
    int tolerance;  // the sensor's gain steps, 0.1 dB
    int offset, blackLevel;
    int blackLevel8;  // in 8-bit output: 0, as in 16-bit
    int startStep;    // the reported start column's step; 1: not pinned
    bool startUsed;   // the region starts where the class says, not where it reports
    Rest rest;
    std::vector<Shot> ownShots = {};  // in place of the common ones
    // Seconds: an exposure of whole lines both at the full frame's line time and at the
    // region's, where the line time follows the width; 0: 1 ms.
    double cropExposure = 0;
    std::vector<Shot> ownColourShots = {};  // with the own shots, on colour models
};

std::vector<Shot> shotsOf(const PictureClass& c, bool colour) {
    if (!c.ownShots.empty()) {
        std::vector<Shot> shots = c.ownShots;
        if (colour) shots.insert(shots.end(), c.ownColourShots.begin(), c.ownColourShots.end());
        return shots;
    }
    std::vector<Shot> shots = {
        {1, false, 0, 0, 0, 0, VRS_RAW8, VRS_FLIP_NONE},  // the full frame
        {1, false, c.secondX, 600, 256, 128, VRS_RAW16, VRS_FLIP_NONE},
        {1, false, 37, 11, 300, 120, VRS_RAW8, VRS_FLIP_HORI},
    };
    if (c.sensorBin2) {
        shots.insert(shots.end(), {{2, false, 500, 300, 128, 64, VRS_RAW16, VRS_FLIP_VERT},
                                   {2, true, 501, 301, 128, 64, VRS_RAW16, VRS_FLIP_NONE},
                                   {2, true, 100, 50, 96, 48, VRS_RAW8, VRS_FLIP_BOTH},
                                   {3, false, 333, 201, 100, 50, VRS_RAW16, VRS_FLIP_BOTH},
                                   {4, true, 200, 100, 64, 32, VRS_RAW16, VRS_FLIP_HORI},
                                   {4, false, 200, 100, 64, 32, VRS_RAW8, VRS_FLIP_NONE}});
    } else {
        shots.insert(shots.end(), {{2, false, 501, 301, 128, 64, VRS_RAW16, VRS_FLIP_VERT},
                                   {3, false, 333, 201, 100, 50, VRS_RAW16, VRS_FLIP_BOTH},
                                   {4, false, 203, 101, 64, 32, VRS_RAW8, VRS_FLIP_NONE}});
    }
    shots.push_back({1, false, c.corner.first, c.corner.second, 200, 100, VRS_RAW16, VRS_FLIP_NONE});
    if (colour) {
        if (c.sensorBin2) {
            shots.push_back({1, false, 2000, 1000, 160, 100, VRS_RGB24, VRS_FLIP_HORI});
            shots.push_back({2, true, 400, 200, 80, 50, VRS_MONO8, VRS_FLIP_VERT});
        } else {
            shots.push_back({1, false, 1000, 500, 160, 100, VRS_RGB24, VRS_FLIP_HORI});
            shots.push_back({2, false, 300, 200, 80, 50, VRS_MONO8, VRS_FLIP_VERT});
        }
    }
    return shots;
}

// gtest names a case by its class.
void PrintTo(const PictureClass& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const PictureClass kClasses[] = {
    // 16-bit: 121 lines of 14.1 µs, 141 of 12.1 µs.
    {"IMX294", {0x2944}, false, 1000, {4000, 2700}, {0, 119, 120, 400}, 120, 1, 40, 640, 0, 6, false, Rest::LowPower,
     {}, 0.0017065},
    // Binned by 2 in the sensor unless the bin is 1 or 3; unbinned never below 11 dB. Its
    // full frame at bin 2, the sensor's binning switched both ways.
    {"IMX492", {0x2945}, false, 1000, {8100, 5500}, {110, 119, 120, 400}, 120, 1, 40, 640, 0, 12, false,
     Rest::LowPower,
     {{2, false, 0, 0, 0, 0, VRS_RAW8, VRS_FLIP_NONE},
      {1, false, 1000, 600, 256, 128, VRS_RAW16, VRS_FLIP_NONE},
      {1, false, 37, 11, 300, 120, VRS_RAW8, VRS_FLIP_HORI},
      {2, false, 501, 301, 128, 64, VRS_RAW16, VRS_FLIP_VERT},
      {3, false, 333, 201, 100, 50, VRS_RAW16, VRS_FLIP_BOTH},
      {4, false, 203, 101, 64, 32, VRS_RAW8, VRS_FLIP_NONE},
      {1, false, 8100, 5500, 200, 100, VRS_RAW16, VRS_FLIP_NONE},
      {2, false, 4000, 2700, 100, 100, VRS_RAW16, VRS_FLIP_HORI}},
     0.0035415},  // 227 lines of 15.6 µs (the frame memory's), 312 of 11.35 µs
    // Below the middle of the sensor the smallest window starts higher up, and the FPGA
    // drops the lines between: regions there, and at every sensor bin.
    {"IMX183", {0x1831, 0x1830}, false, 800, {5400, 3600}, {0, 116, 270}, -1, 0, 40, 640, 0, 1, false,
     Rest::LowPower,
     {{1, false, 800, 600, 256, 128, VRS_RAW16, VRS_FLIP_NONE},
      {1, false, 37, 3000, 300, 120, VRS_RAW8, VRS_FLIP_HORI},
      {1, false, 5400, 3600, 144, 84, VRS_RAW16, VRS_FLIP_NONE},  // the sensor's last corner
      {2, true, 501, 301, 128, 64, VRS_RAW16, VRS_FLIP_VERT},
      {2, true, 1000, 1700, 128, 64, VRS_RAW8, VRS_FLIP_NONE},
      {2, false, 500, 1500, 128, 64, VRS_RAW8, VRS_FLIP_NONE},
      {3, true, 333, 1100, 100, 50, VRS_RAW16, VRS_FLIP_BOTH},
      {3, true, 0, 0, 0, 0, VRS_RAW8, VRS_FLIP_NONE},  // the full frame binned in the sensor
      {3, false, 333, 201, 100, 50, VRS_RAW8, VRS_FLIP_NONE},
      {4, true, 203, 801, 64, 32, VRS_RAW8, VRS_FLIP_NONE},
      {4, false, 203, 101, 64, 32, VRS_RAW16, VRS_FLIP_HORI}},
     0,
     {{1, false, 1000, 3100, 160, 100, VRS_RGB24, VRS_FLIP_HORI},
      {2, true, 300, 200, 80, 50, VRS_MONO8, VRS_FLIP_VERT},
      {2, false, 900, 1600, 80, 50, VRS_RGB24, VRS_FLIP_NONE}}},
    {"IMX178", {0x1780, 0x1781, 0x1782, 0x1783, 0x178B}, false, 1000, {3000, 2000},
     {0, 29, 30, 510}, 30, 0, 160, 640, 0, 2, false, Rest::Undriven},
    {"IMX224", {0x2242}, false, 800, {1250, 900}, {0, 59, 60, 780}, 60, 0, 40, 640, 0, 2, false, Rest::LowPower},
    {"IMX249", {0x2493, 0x1740, 0x1741}, false, 800, {1900, 1150}, {0, 181, 480}, -1, 0, 40, 640, 0, 2, false,
     Rest::LowPower},
    {"IMX428", {0x4281, 0x4285}, true, 900, {3150, 2150}, {0, 69, 70, 550}, 70, 0, 50, 800, 0, 1, false,
     Rest::LowPower},
    {"IMX429", {0x4291}, true, 900, {1900, 1400}, {0, 69, 70, 550}, 70, 0, 50, 800, 0, 1, false, Rest::LowPower},
    // Lines start on steps of 16, which the reported start does not show.
    {"IMX432", {0x4321, 0x4325}, false, 800, {1550, 1050}, {0, 144, 145, 320, 321, 625}, 145, 0, 40, 640, 0, 1, true,
     Rest::LowPower},
    {"IMX462", {0x4620, 0x2901, 0x4621, 0x4623, 0x462A}, false, 1000, {1900, 1050}, {0, 79, 80, 800}, 80, 2, 40,
     640, 0, 2, false, Rest::LowPower},
    {"IMX464", {0x4640, 0x464A}, false, 1000, {2650, 1500}, {0, 82, 83, 650}, 83, 2, 40, 640, 0, 1, false,
     Rest::LowPower},
    {"IMX568", {0x5681}, true, 900, {2400, 2000}, {0, 77, 480}, -1, 0, 50, 800, 768, 1, false, Rest::Awake},
    {"IMX585", {0x5854, 0x5850, 0x5851, 0x5853, 0x5855}, true, 1000, {3800, 2100}, {0, 45, 46, 209, 210, 750}, 210,
     2, 50, 800, 0, 1, false, Rest::LowPower},
    {"IMX662", {0x6620, 0x6621}, false, 1000, {1900, 1050}, {0, 209, 210, 453, 454, 800}, 210, 2, 40, 640, 0, 1, false,
     Rest::Awake},
    {"IMX664", {0x6640}, true, 1000, {2650, 1500}, {0, 179, 180, 800}, 180, 2, 50, 800, 0, 1, false, Rest::LowPower},
    {"IMX678", {0x6780, 0x6781}, true, 1000, {2650, 1500}, {0, 109, 110, 750}, 110, 2, 50, 800, 0, 1, false,
     Rest::LowPower},
};
// clang-format on

const PictureClass& classOf(uint16_t pid) {
    for (const PictureClass& c : kClasses)
        for (const uint16_t m : c.models)
            if (m == pid) return c;
    throw std::out_of_range("no class");
}

std::string hexName(uint16_t pid) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", unsigned(pid));
    return name;
}

class EveryModelPictures : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam()}); }
};

TEST_P(EveryModelPictures, EveryBinAndFormatMatchesTheRendering) {
    expectShots(shotsOf(classOf(GetParam()), core->isColor));
}

std::vector<uint16_t> allModels() {
    std::vector<uint16_t> out;
    for (const PictureClass& c : kClasses) out.insert(out.end(), c.models.begin(), c.models.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(HoldSensors, EveryModelPictures, testing::ValuesIn(allModels()),
                         [](const auto& info) { return hexName(info.param); });

// One model of each class through the public calls.
class EveryClassPictures : public SensorPictures, public testing::WithParamInterface<PictureClass> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam().models.front()}); }

    std::pair<int, int> start() {
        if (GetParam().startUsed) return {int(core->hwStartX), int(core->hwStartY)};
        int x = -1, y = -1;
        EXPECT_EQ(VRSGetImageStartPos(0, &x, &y), VRS_OK);
        return {x, y};
    }
    // The frames of a running video come to show the state the registers now describe.
    bool settles() {
        const std::vector<uint8_t> want = expected();
        for (int i = 0; i < 12; ++i)
            if (frame() == want) return frame() == want;
        return false;
    }
};

TEST_P(EveryClassPictures, ARegionIsTheCropOfTheFullFrameAtTheReportedStart) {
    const PictureClass& c = GetParam();
    std::vector<bool> sensorBins = {false};
    if (c.sensorBin2) sensorBins.push_back(true);
    for (const bool hardBin : sensorBins) {
        SCOPED_TRACE(hardBin ? "sensor bin 2" : "bin 2 in the FPGA");
        if (c.cropExposure > 0) exposure(c.cropExposure);
        geometry({2, hardBin, 0, 0, 0, 0, VRS_RAW16, VRS_FLIP_NONE});
        const std::vector<uint8_t> full = single();
        ASSERT_EQ(full, expected());
        const uint32_t fullWidth = core->imgWidth;

        geometry({2, hardBin, 301, 157, 120, 60, VRS_RAW16, VRS_FLIP_NONE});
        const std::vector<uint8_t> region = single();
        ASSERT_EQ(region, expected());
        const auto [x, y] = start();
        EXPECT_EQ(x % c.startStep, 0) << "the sensor window's steps";
        std::vector<uint8_t> crop;
        for (int row = 0; row < 60; ++row) {
            const auto from = full.begin() + ((size_t(y + row) * fullWidth + size_t(x)) * 2);
            crop.insert(crop.end(), from, from + 120 * 2);
        }
        EXPECT_EQ(region, crop);

        geometry({2, hardBin, 301, 157, 120, 60, VRS_RAW16, VRS_FLIP_BOTH});
        EXPECT_EQ(single(), flippedImage(region, 120, 60, 2, true, true))
            << "the flipped frame is the reversed one";
    }
}

TEST_P(EveryClassPictures, GainAndOffsetReachThePixels) {
    const PictureClass& c = GetParam();
    const Shot at{
        1,         false,        c.sensorBin2 ? 1000 : c.secondX, c.sensorBin2 ? 1000 : 500, 128, 64,
        VRS_RAW16, VRS_FLIP_NONE};
    geometry(at);
    for (const int g : c.gains) {
        SCOPED_TRACE(g);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, g, VRS_FALSE), VRS_OK);
        EXPECT_NEAR(int(cam->model->readout().gain), g, c.tolerance) << "the sensor's gain";
        if (c.hcg >= 0) {
            EXPECT_EQ(cam->model->readout().highConversionGain, g >= c.hcg);
        }
    }
    ASSERT_EQ(VRSSetConfig_M(0, VRS_OFFSET, c.offset, VRS_FALSE), VRS_OK);
    EXPECT_EQ(cam->model->readout().blackLevel, c.blackLevel) << "the black level in 12-bit steps";
    EXPECT_EQ(single(), expected());
    Shot eightBit = at;
    eightBit.format = VRS_RAW8;
    geometry(eightBit);
    EXPECT_EQ(cam->model->readout().blackLevel, c.blackLevel8 ? c.blackLevel8 : c.blackLevel)
        << "the same level in 8-bit output, in the steps of its register";
    EXPECT_EQ(single(), expected());
}

TEST_P(EveryClassPictures, VideoKeepsStreamingThroughChanges) {
    const bool bin2 = GetParam().sensorBin2;
    geometry({1, false, bin2 ? 1000 : 600, bin2 ? 1000 : 400, 256, 128, VRS_RAW16, VRS_FLIP_NONE});
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(), expected());
    exposure(0.002);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 250, VRS_FALSE), VRS_OK);
    EXPECT_TRUE(core->isCapturing);
    EXPECT_TRUE(settles()) << "new exposure and gain";
    ASSERT_EQ(VRSSetImageSize(0, 128, 64), VRS_OK);
    ASSERT_EQ(VRSSetImageStartPos(0, 10, 20), VRS_OK);
    EXPECT_TRUE(core->isCapturing) << "video resumes after the region change";
    EXPECT_TRUE(settles()) << "new region";
    if (bin2) {
        ASSERT_EQ(VRSSetConfig_M(0, VRS_HARDWARE_BIN, 1, VRS_FALSE), VRS_OK);
        ASSERT_EQ(VRSSetImageBin(0, 2), VRS_OK);
        EXPECT_TRUE(settles()) << "sensor bin 2";
    }
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_P(EveryClassPictures, LongExposureIsTimedByTheFpga) {
    const Rest rest = GetParam().rest;
    geometry({1, false, 400, 300, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    exposure(1.1);
    EXPECT_TRUE(core->isLongExposure);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    // The sensor's rest is the FPGA's doing: wait for it rather than for a time.
    auto resting = [&] {
        return rest == Rest::Undriven ? (cam->model->fpgaRegister(6) & 2) != 0
                                      : cam->model->counters().sensorLowPower;
    };
    if (rest != Rest::Awake) {
        const auto end = t0 + 5s;
        while (!resting() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(resting()) << "the sensor rests while the FPGA times the exposure";
    }
    EXPECT_EQ(frame(8000), expected());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1100ms);
    EXPECT_EQ(cam->model->counters().exposuresReleased, 1u);
}

INSTANTIATE_TEST_SUITE_P(HoldSensors, EveryClassPictures, testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

class TriggerModelPictures : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam()}); }
};

TEST_P(TriggerModelPictures, EachTriggerTakesOneFrame) {
    _VRSBool supported = VRS_FALSE;
    ASSERT_EQ(VRSGetIsSupportTrigger(0, &supported), VRS_OK);
    ASSERT_EQ(supported, VRS_TRUE);
    geometry({1, false, 100, 100, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    ASSERT_EQ(VRSSetTrgModeEnable(0, VRS_TRUE), VRS_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(core->StartExposure(false));
        EXPECT_EQ(frame(), expected()) << "trigger " << i;
        std::vector<uint8_t> none(imageBytes());
        EXPECT_EQ(VRSGetImageData(0, none.data(), long(none.size()), 200), VRS_ERROR_OPERATION_FAILED)
            << "no frame without a trigger";
    }
    EXPECT_EQ(cam->model->counters().exposuresReleased, 3u);
    ASSERT_EQ(VRSSetTrgModeEnable(0, VRS_FALSE), VRS_OK);
}

INSTANTIATE_TEST_SUITE_P(HoldSensors, TriggerModelPictures, testing::Values(0x178B, 0x462A, 0x464A),
                         [](const auto& info) { return hexName(info.param); });

}  // namespace
}  // namespace vrs::test
