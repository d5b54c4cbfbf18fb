// IMX462 and IMX290 models end to end: every bin and format pixel for pixel, regions
// as crops of the full frame, video through changes, long exposures, the trigger input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

// Opens a simulated camera, sets it up through the public calls and compares the delivered frames
// byte for byte with a computed picture. SetUp picks the model, geometry() and exposure() apply
// settings, and single() or frame() fetches an image. expected() is asked for after the settings
// are made, so a changed setting needs a fresh call. The tests also read the model's readout state
// and counters, which show a wrong gain or an extra exposure directly.
class Imx462Pictures : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam()}); }
};

TEST_P(Imx462Pictures, EveryBinAndFormatMatchesTheRendering) {
    // Starts such as 37,11 and 501,301 do not fall on the sensor's window steps, so these shots
    // also cover a moved start. In the last one 1900 + 200 = 2100 runs past a 1944-pixel width.
    std::vector<Shot> shots = {
        {1, false, 0, 0, 0, 0, VRS_RAW8, VRS_FLIP_NONE},  // the full frame
        {1, false, 1000, 600, 256, 128, VRS_RAW16, VRS_FLIP_NONE},
        {1, false, 37, 11, 300, 120, VRS_RAW8, VRS_FLIP_HORI},
        {2, false, 501, 301, 128, 64, VRS_RAW16, VRS_FLIP_VERT},
        {3, false, 333, 201, 100, 50, VRS_RAW16, VRS_FLIP_BOTH},
        {4, false, 203, 101, 64, 32, VRS_RAW8, VRS_FLIP_NONE},
        {1, false, 1900, 1050, 200, 100, VRS_RAW16, VRS_FLIP_NONE},  // clamped to the sensor's corner
    };
    if (core->isColor) {
        shots.push_back({1, false, 1000, 500, 160, 100, VRS_RGB24, VRS_FLIP_HORI});
        shots.push_back({2, false, 300, 200, 80, 50, VRS_MONO8, VRS_FLIP_VERT});
    }
    expectShots(shots);
}

INSTANTIATE_TEST_SUITE_P(Models, Imx462Pictures, testing::Values(0x2901, 0x4620, 0x4621, 0x4623, 0x462A),
                         [](const auto& info) {
                             char name[8];
                             // A 16-bit id prints as at most four hex digits, 0x462A as 462A, so
                             // it fits the buffer with its terminator.
                             std::snprintf(name, sizeof name, "%04X", unsigned(info.param));
                             return std::string(name);
                         });

class Imx462 : public SensorPictures {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x4620}); }
};

TEST_F(Imx462, ARegionIsTheCropOfTheFullFrameAtTheReportedStart) {
    geometry({2, false, 0, 0, 0, 0, VRS_RAW16, VRS_FLIP_NONE});
    const std::vector<uint8_t> full = single();
    // Kept now because the next geometry() call replaces imgWidth with the region's 120.
    const uint32_t fullWidth = core->imgWidth;
    geometry({2, false, 301, 157, 120, 60, VRS_RAW16, VRS_FLIP_NONE});
    const std::vector<uint8_t> region = single();
    int x = -1, y = -1;
    ASSERT_EQ(VRSGetImageStartPos(0, &x, &y), VRS_OK);
    // Four sensor pixels are two pixels at bin 2, so the reported x is even and the odd 301 asked
    // for cannot be used as it is.
    EXPECT_EQ(x % 2, 0) << "the sensor window starts on 4-pixel steps";
    std::vector<uint8_t> crop;
    for (int row = 0; row < 60; ++row) {
        const auto from = full.begin() + ((size_t(y + row) * fullWidth + size_t(x)) * 2);
        crop.insert(crop.end(), from, from + 120 * 2);
    }
    EXPECT_EQ(region, crop);
    geometry({2, false, 301, 157, 120, 60, VRS_RAW16, VRS_FLIP_BOTH});
    EXPECT_EQ(single(), flippedImage(region, 120, 60, 2, true, true))
        << "the flipped frame is the reversed one";
}

TEST_F(Imx462, GainAndOffsetReachThePixels) {
    geometry({1, false, 1000, 500, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    // 79 and 80 lie on either side of the switch to high conversion gain. The loop leaves gain 800
    // set for the pictures compared below.
    for (const int g : {0, 79, 80, 800}) {
        SCOPED_TRACE(g);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, g, VRS_FALSE), VRS_OK);
        EXPECT_NEAR(int(cam->model->readout().gain), g, 2) << "the sensor's gain";
        EXPECT_EQ(cam->model->readout().highConversionGain, g >= 80);
    }
    ASSERT_EQ(VRSSetConfig_M(0, VRS_OFFSET, 40, VRS_FALSE), VRS_OK);
    // Sixteen units of black level per step of offset: 40 * 16 = 640.
    EXPECT_EQ(cam->model->readout().blackLevel, 640);
    EXPECT_EQ(single(), expected());
    geometry({1, false, 1000, 500, 128, 64, VRS_RAW8, VRS_FLIP_NONE});
    EXPECT_EQ(cam->model->readout().blackLevel, 640) << "the same level in the 10-bit readout";
    EXPECT_EQ(single(), expected());
}

TEST_F(Imx462, VideoKeepsStreamingThroughChanges) {
    // Frames begun under the old settings may still arrive, so up to twelve are read until one
    // matches, and the one after it must match too. The wanted picture is computed once, so the
    // settings must be complete before the call.
    auto settles = [this] {
        const std::vector<uint8_t> want = expected();
        for (int i = 0; i < 12; ++i)
            if (frame() == want) return frame() == want;
        return false;
    };
    geometry({1, false, 600, 400, 256, 128, VRS_RAW16, VRS_FLIP_NONE});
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
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_F(Imx462, LongExposureIsTimedByTheFpgaWithTheSensorInLowPower) {
    geometry({1, false, 400, 300, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    exposure(1.1);
    EXPECT_TRUE(core->isLongExposure);
    // Read before the start, so the measured span contains the whole exposure.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    const auto end = t0 + 5s;
    // Low power may come some time after the start returns, hence the polling; the deadline turns
    // a sensor that stays awake into a failed check instead of a hang.
    while (!cam->model->counters().sensorLowPower && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(cam->model->counters().sensorLowPower)
        << "the sensor rests while the FPGA times the exposure";
    EXPECT_EQ(frame(8000), expected());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1100ms);
    EXPECT_EQ(cam->model->counters().exposuresReleased, 1u);
}

class Imx462Trigger : public SensorPictures {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x462A}); }
};

TEST_F(Imx462Trigger, EachTriggerTakesOneFrame) {
    _VRSBool supported = VRS_FALSE;
    ASSERT_EQ(VRSGetIsSupportTrigger(0, &supported), VRS_OK);
    ASSERT_EQ(supported, VRS_TRUE);
    geometry({1, false, 100, 100, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    ASSERT_EQ(VRSSetTrgModeEnable(0, VRS_TRUE), VRS_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(core->StartExposure(false));
        EXPECT_EQ(frame(), expected()) << "trigger " << i;
        // After its one frame the camera must stay idle: this 200 ms read has to fail before the
        // next StartExposure().
        std::vector<uint8_t> none(imageBytes());
        EXPECT_EQ(VRSGetImageData(0, none.data(), long(none.size()), 200), VRS_ERROR_OPERATION_FAILED)
            << "no frame without a trigger";
    }
    // Three triggers, three exposures: an extra one whose frame was never delivered would show
    // here.
    EXPECT_EQ(cam->model->counters().exposuresReleased, 3u);
    ASSERT_EQ(VRSSetTrgModeEnable(0, VRS_FALSE), VRS_OK);
}

}  // namespace
}  // namespace vrs::test
