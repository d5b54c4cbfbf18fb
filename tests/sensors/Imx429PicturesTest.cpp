// The IMX429 model end to end: every bin and format pixel for pixel, regions as
// crops of the full frame, video through changes, long exposures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

// Takes pictures through the public API from a virtual camera and compares them byte for byte with
// an expected rendering of the same settings. One suite runs a list of sizes, bins, formats and
// flips for each product id; the other opens a single model and tests how frames relate to one
// another and to changes made while streaming. Both rely on the shared base to open the camera,
// apply a geometry and fetch frames, and they look into the driver's core and the model for state
// that the pixels do not show.
class Imx429Pictures : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam()}); }
};

TEST_P(Imx429Pictures, EveryBinAndFormatMatchesTheRendering) {
    std::vector<Shot> shots = {
        {1, false, 0, 0, 0, 0, VRS_RAW8, VRS_FLIP_NONE},  // the full frame
        {1, false, 900, 600, 256, 128, VRS_RAW16, VRS_FLIP_NONE},
        {1, false, 37, 11, 300, 120, VRS_RAW8, VRS_FLIP_HORI},
        {2, false, 500, 300, 128, 64, VRS_RAW16, VRS_FLIP_VERT},
        {2, true, 501, 301, 128, 64, VRS_RAW16, VRS_FLIP_NONE},
        {2, true, 100, 50, 96, 48, VRS_RAW8, VRS_FLIP_BOTH},
        {3, false, 333, 201, 100, 50, VRS_RAW16, VRS_FLIP_BOTH},
        {4, true, 200, 100, 64, 32, VRS_RAW16, VRS_FLIP_HORI},
        {4, false, 200, 100, 64, 32, VRS_RAW8, VRS_FLIP_NONE},
        {1, false, 1900, 1400, 200, 100, VRS_RAW16, VRS_FLIP_NONE},  // clamped to the sensor's corner
    };
    // Colour and mono conversions are added only when the opened model reports a colour sensor, so
    // the list must be built after SetUp has opened it.
    if (core->isColor) {
        shots.push_back({1, false, 2000, 1000, 160, 100, VRS_RGB24, VRS_FLIP_HORI});
        shots.push_back({2, true, 400, 200, 80, 50, VRS_MONO8, VRS_FLIP_VERT});
    }
    expectShots(shots);
}

INSTANTIATE_TEST_SUITE_P(Models, Imx429Pictures, testing::Values(0x4291), [](const auto& info) {
    // Four hex digits and the terminator fit in the buffer, and the result is a valid test name
    // such as 4291.
    char name[8];
    std::snprintf(name, sizeof name, "%04X", unsigned(info.param));
    return std::string(name);
});

class Imx429 : public SensorPictures {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x4291}); }

    // The reported start, in output pixels.
    std::pair<int, int> start() {
        // Starting from -1 makes a call that leaves the outputs untouched visible as an impossible
        // position.
        int x = -1, y = -1;
        EXPECT_EQ(VRSGetImageStartPos(0, &x, &y), VRS_OK);
        return {x, y};
    }
};

// Runs once with binning in the FPGA and once on the sensor, because the start position passes
// through different steps in each.
TEST_F(Imx429, ARegionIsTheCropOfTheFullFrameAtTheReportedStart) {
    for (const bool hardBin : {false, true}) {
        SCOPED_TRACE(hardBin ? "sensor bin 2" : "bin 2 in the FPGA");
        geometry({2, hardBin, 0, 0, 0, 0, VRS_RAW16, VRS_FLIP_NONE});
        const std::vector<uint8_t> full = single();
        // Has to be read before the next geometry call replaces it with the region's width.
        const uint32_t fullWidth = core->imgWidth;

        geometry({2, hardBin, 301, 157, 120, 60, VRS_RAW16, VRS_FLIP_NONE});
        const std::vector<uint8_t> region = single();
        const auto [x, y] = start();
        std::vector<uint8_t> crop;
        for (int row = 0; row < 60; ++row) {
            // The crop is cut at the reported start and not at 301, 157, so the comparison still
            // holds where the driver moves the start. Each pixel takes two bytes, so a row of 120
            // is 240 bytes.
            const auto from = full.begin() + ((size_t(y + row) * fullWidth + size_t(x)) * 2);
            crop.insert(crop.end(), from, from + 120 * 2);
        }
        EXPECT_EQ(region, crop);

        geometry({2, hardBin, 301, 157, 120, 60, VRS_RAW16, VRS_FLIP_BOTH});
        EXPECT_EQ(single(), flippedImage(region, 120, 60, 2, true, true))
            << "the flipped frame is the reversed one";
    }
}

TEST_F(Imx429, GainAndOffsetReachThePixels) {
    geometry({1, false, 1000, 1000, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    // 69 and 70 sit on either side of the switch to high conversion gain, so a threshold that is
    // off by one fails here.
    for (const int g : {0, 69, 70, 550}) {
        SCOPED_TRACE(g);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, g, VRS_FALSE), VRS_OK);
        EXPECT_EQ(int(cam->model->readout().gain), g) << "the sensor's gain";
        EXPECT_EQ(cam->model->readout().highConversionGain, g >= 70);
    }
    ASSERT_EQ(VRSSetConfig_M(0, VRS_OFFSET, 50, VRS_FALSE), VRS_OK);
    // An offset of 50 becomes 50 x 16 = 800. The gain is still 550 from the loop, so the picture
    // compared next shows both settings together.
    EXPECT_EQ(cam->model->readout().blackLevel, 800) << "the black level in 12-bit steps";
    EXPECT_EQ(single(), expected());
}

TEST_F(Imx429, VideoKeepsStreamingThroughChanges) {
    // Frames already under way may carry the old settings, so up to 12 are allowed to pass. The
    // first match must be followed by another at once, which rules out a picture that is right
    // only by chance or flips back.
    auto settles = [this] {
        const std::vector<uint8_t> want = expected();
        for (int i = 0; i < 12; ++i)
            if (frame() == want) return frame() == want;
        return false;
    };
    geometry({1, false, 1000, 1000, 256, 128, VRS_RAW16, VRS_FLIP_NONE});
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
    // Sensor binning is switched on while the bin is still 1, so the bin change that follows is
    // the step that uses it, all without stopping the video.
    ASSERT_EQ(VRSSetConfig_M(0, VRS_HARDWARE_BIN, 1, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetImageBin(0, 2), VRS_OK);
    EXPECT_TRUE(settles()) << "sensor bin 2";
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_F(Imx429, LongExposureIsTimedByTheFpgaWithTheSensorInLowPower) {
    geometry({1, false, 400, 300, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    exposure(1.1);
    EXPECT_TRUE(core->isLongExposure);
    // Taken before the start call, so the elapsed time checked at the end includes the whole
    // exposure and cannot come out short.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    // The low-power state is the FPGA's: wait for it rather than for a time.
    const auto end = t0 + 5s;
    // The wait gives up after 5 s, and the check after it then fails instead of the test hanging.
    while (!cam->model->counters().sensorLowPower && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(cam->model->counters().sensorLowPower)
        << "the sensor rests while the FPGA times the exposure";
    EXPECT_EQ(frame(8000), expected());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1100ms);
    // One exposure and no more: a second release would mean the FPGA had timed another frame after
    // the single one asked for.
    EXPECT_EQ(cam->model->counters().exposuresReleased, 1u);
}

}  // namespace
}  // namespace vrs::test
