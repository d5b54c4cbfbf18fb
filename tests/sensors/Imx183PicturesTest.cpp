// IMX183 models end to end: every bin and format pixel for pixel, regions low on the
// sensor where the window cannot follow them, regions as crops of the full frame,
// video through changes, long exposures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

class Imx183Pictures : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam()}); }
};

TEST_P(Imx183Pictures, EveryBinAndFormatMatchesTheRendering) {
    std::vector<Shot> shots = {
        {1, false, 800, 600, 256, 128, VRS_RAW16, VRS_FLIP_NONE},
        // Below the middle of the sensor the smallest window starts higher up.
        {1, false, 37, 3000, 300, 120, VRS_RAW8, VRS_FLIP_HORI},
        {1, false, 5400, 3600, 144, 84, VRS_RAW16, VRS_FLIP_NONE},  // the sensor's last corner
        {2, true, 501, 301, 128, 64, VRS_RAW16, VRS_FLIP_VERT},
        {2, true, 1000, 1700, 128, 64, VRS_RAW8, VRS_FLIP_NONE},
        {2, false, 500, 1500, 128, 64, VRS_RAW8, VRS_FLIP_NONE},
        {3, true, 333, 1100, 100, 50, VRS_RAW16, VRS_FLIP_BOTH},
        {3, true, 0, 0, 0, 0, VRS_RAW8, VRS_FLIP_NONE},  // the full frame binned in the sensor
        {3, false, 333, 201, 100, 50, VRS_RAW8, VRS_FLIP_NONE},
        {4, true, 203, 801, 64, 32, VRS_RAW8, VRS_FLIP_NONE},
        {4, false, 203, 101, 64, 32, VRS_RAW16, VRS_FLIP_HORI},
    };
    if (core->isColor) {
        shots.push_back({1, false, 1000, 3100, 160, 100, VRS_RGB24, VRS_FLIP_HORI});
        shots.push_back({2, true, 300, 200, 80, 50, VRS_MONO8, VRS_FLIP_VERT});
        shots.push_back({2, false, 900, 1600, 80, 50, VRS_RGB24, VRS_FLIP_NONE});
    }
    expectShots(shots);
}

INSTANTIATE_TEST_SUITE_P(Models, Imx183Pictures, testing::Values(0x1830, 0x1831), [](const auto& info) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", unsigned(info.param));
    return std::string(name);
});

class Imx183 : public SensorPictures {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x1831}); }
};

TEST_F(Imx183, ARegionIsTheCropOfTheFullFrameAtTheReportedStart) {
    struct Case {
        int bin;
        bool hardBin;
        _VRSImageFormat format;
        size_t bytes;
        int x, y;
    };
    // Each region low on the sensor, where its window starts above it.
    const Case cases[] = {
        {1, false, VRS_RAW8, 1, 1201, 3001},
        {3, true, VRS_RAW16, 2, 401, 1101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << (c.hardBin ? " hw" : ""));
        geometry({c.bin, c.hardBin, 0, 0, 0, 0, c.format, VRS_FLIP_NONE});
        // A whole 20-megapixel frame: rendered and sent in far less than this.
        const std::vector<uint8_t> full = single(60000);
        const uint32_t fullWidth = core->imgWidth;
        ASSERT_EQ(full, expected());
        geometry({c.bin, c.hardBin, c.x, c.y, 120, 60, c.format, VRS_FLIP_NONE});
        const std::vector<uint8_t> region = single();
        int x = -1, y = -1;
        ASSERT_EQ(VRSGetImageStartPos(0, &x, &y), VRS_OK);
        EXPECT_EQ(x, c.x & ~1);
        EXPECT_EQ(y, c.y & ~1);
        std::vector<uint8_t> crop;
        for (int row = 0; row < 60; ++row) {
            const auto from = full.begin() + long((size_t(y + row) * fullWidth + size_t(x)) * c.bytes);
            crop.insert(crop.end(), from, from + long(120 * c.bytes));
        }
        EXPECT_EQ(region, crop);
        geometry({c.bin, c.hardBin, c.x, c.y, 120, 60, c.format, VRS_FLIP_BOTH});
        EXPECT_EQ(single(), flippedImage(region, 120, 60, c.bytes, true, true))
            << "the flipped frame is the reversed one";
    }
}

TEST_F(Imx183, GainAndOffsetReachThePixels) {
    geometry({1, false, 800, 500, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    for (const int g : {0, 116, 270}) {
        SCOPED_TRACE(g);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, g, VRS_FALSE), VRS_OK);
        EXPECT_EQ(int(cam->model->readout().gain), g) << "the sensor's gain";
    }
    ASSERT_EQ(VRSSetConfig_M(0, VRS_OFFSET, 40, VRS_FALSE), VRS_OK);
    EXPECT_EQ(cam->model->readout().blackLevel, 640);
    EXPECT_EQ(single(), expected());
    geometry({1, false, 800, 500, 128, 64, VRS_RAW8, VRS_FLIP_NONE});
    EXPECT_EQ(cam->model->readout().blackLevel, 640) << "the same level in the 8-bit readout";
    EXPECT_EQ(single(), expected());
}

TEST_F(Imx183, VideoKeepsStreamingThroughChanges) {
    auto settles = [this] {
        const std::vector<uint8_t> want = expected();
        for (int i = 0; i < 12; ++i)
            if (frame() == want) return frame() == want;
        return false;
    };
    geometry({2, true, 600, 400, 256, 128, VRS_RAW16, VRS_FLIP_NONE});
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(), expected());
    exposure(0.002);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 200, VRS_FALSE), VRS_OK);
    EXPECT_TRUE(core->isCapturing);
    EXPECT_TRUE(settles()) << "new exposure and gain";
    ASSERT_EQ(VRSSetImageSize(0, 128, 64), VRS_OK);
    ASSERT_EQ(VRSSetImageStartPos(0, 10, 1500), VRS_OK);
    EXPECT_TRUE(core->isCapturing) << "video resumes after the region change";
    EXPECT_TRUE(settles()) << "new region";
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_F(Imx183, LongExposureIsTimedByTheFpgaWithTheSensorInLowPower) {
    geometry({1, false, 400, 300, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    exposure(1.1);
    EXPECT_TRUE(core->isLongExposure);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    const auto end = t0 + 5s;
    while (!cam->model->counters().sensorLowPower && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(cam->model->counters().sensorLowPower)
        << "the sensor rests while the FPGA times the exposure";
    EXPECT_EQ(frame(8000), expected());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1100ms);
    EXPECT_EQ(cam->model->counters().exposuresReleased, 1u);
}

}  // namespace
}  // namespace vrs::test
