// The IMX533 and IMX571 models end to end: every bin and format pixel for pixel,
// regions as crops of the full frame (the IMX455's too), flips, and the long exposure
// with the sensor in low power and its link brought back, or never.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

std::string hexName(uint16_t pid) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", unsigned(pid));
    return name;
}

class LargePictures : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam()}); }
};

TEST_P(LargePictures, EveryBinAndFormatMatchesTheRendering) {
    const int w = int(core->maxWidth), h = int(core->maxHeight);
    std::vector<Shot> shots = {
        {4, false, 0, 0, 0, 0, VRS_RAW8, VRS_FLIP_NONE},  // the whole sensor, binned small
        {1, false, 1000, 700, 256, 128, VRS_RAW16, VRS_FLIP_NONE},
        {1, false, 37, 11, 304, 120, VRS_RAW8, VRS_FLIP_HORI},  // start off the sensor's steps
        {2, false, 500, 300, 128, 64, VRS_RAW16, VRS_FLIP_VERT},
        {2, true, 501, 301, 128, 64, VRS_RAW16, VRS_FLIP_NONE},
        {2, true, 101, 51, 96, 48, VRS_RAW8, VRS_FLIP_BOTH},
        {3, true, 100, 50, 96, 48, VRS_RAW8, VRS_FLIP_NONE},
        {3, true, 211, 77, 80, 40, VRS_RAW16, VRS_FLIP_HORI},
        {3, false, 333, 201, 100, 50, VRS_RAW16, VRS_FLIP_BOTH},
        {4, true, 200, 100, 64, 32, VRS_RAW16, VRS_FLIP_HORI},  // sensor bin 2 and FPGA bin 2
        {4, false, 201, 99, 64, 32, VRS_RAW8, VRS_FLIP_NONE},
        {1, false, w - 200, h - 100, 200, 100, VRS_RAW16, VRS_FLIP_NONE},  // the sensor's corner
    };
    if (core->isColor) {
        shots.push_back({1, false, 2000, 1000, 160, 100, VRS_RGB24, VRS_FLIP_HORI});
        shots.push_back({2, true, 400, 200, 80, 50, VRS_MONO8, VRS_FLIP_VERT});
        shots.push_back({3, true, 300, 200, 64, 40, VRS_RGB24, VRS_FLIP_NONE});
    }
    expectShots(shots);
}

INSTANTIATE_TEST_SUITE_P(Models, LargePictures,
                         testing::Values(0x5330, 0x5331, 0x5334, 0x5335, 0x5336, 0x5339, 0x5714, 0x5715),
                         [](const auto& info) { return hexName(info.param); });

class LargeRegions : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam()}); }

    // The reported start, in output pixels.
    std::pair<int, int> start() {
        int x = -1, y = -1;
        EXPECT_EQ(VRSGetImageStartPos(0, &x, &y), VRS_OK);
        return {x, y};
    }
};

// A region is the full frame's crop at the start the camera reports, whether the
// sensor, the FPGA or both cut it; flipped, it is the reversed region.
TEST_P(LargeRegions, ARegionIsTheCropOfTheFullFrameAtTheStartUsed) {
    struct Case {
        int bin;
        bool hardBin;
        int x, y;
    };
    for (const Case& c : {Case{3, true, 301, 157}, Case{3, false, 301, 157}, Case{4, true, 123, 45}}) {
        SCOPED_TRACE(testing::Message()
                     << "bin " << c.bin << (c.hardBin ? " in the sensor" : " in the FPGA"));
        geometry({c.bin, c.hardBin, 0, 0, 0, 0, VRS_RAW16, VRS_FLIP_NONE});
        const std::vector<uint8_t> full = single();
        const uint32_t fullWidth = core->imgWidth;

        geometry({c.bin, c.hardBin, c.x, c.y, 120, 60, VRS_RAW16, VRS_FLIP_NONE});
        const std::vector<uint8_t> region = single();
        const auto [x, y] = start();
        std::vector<uint8_t> crop;
        for (int row = 0; row < 60; ++row) {
            const auto from = full.begin() + long((size_t(y + row) * fullWidth + size_t(x)) * 2);
            crop.insert(crop.end(), from, from + 120 * 2);
        }
        EXPECT_EQ(region, crop);

        geometry({c.bin, c.hardBin, c.x, c.y, 120, 60, VRS_RAW16, VRS_FLIP_BOTH});
        EXPECT_EQ(single(), flippedImage(region, 120, 60, 2, true, true))
            << "the flipped frame is the reversed one";
    }
}

INSTANTIATE_TEST_SUITE_P(Models, LargeRegions, testing::Values(0x5331, 0x5714, 0x4555),
                         [](const auto& info) { return hexName(info.param); });

struct LongCase {
    uint16_t pid;
    uint8_t fpgaVersion;
    unsigned linkReconnects;
};

class LargeLongExposure : public SensorPictures, public testing::WithParamInterface<LongCase> {
  protected:
    void SetUp() override {
        plugAndOpen({.productId = GetParam().pid,
                     .fpgaVersion = GetParam().fpgaVersion,
                     .linkReconnects = GetParam().linkReconnects});
        geometry({1, false, 400, 300, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
        // Just above the threshold: the FPGA times it with the sensor resting.
        exposure(double(core->longExposureThreshold) / 1e6 + 0.1);
        ASSERT_TRUE(core->isLongExposure);
    }
    // The low-power state is the camera's: wait for it rather than for a time.
    bool sensorRests() {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!cam->model->counters().sensorLowPower && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        return cam->model->counters().sensorLowPower;
    }
};

TEST_P(LargeLongExposure, ArrivesPixelExactOnceTheLinkIsBack) {
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    EXPECT_TRUE(sensorRests()) << "the sensor rests while the FPGA times the exposure";
    EXPECT_EQ(frame(15000), expected());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::microseconds(core->exposure.load()));
    EXPECT_TRUE(cam->model->counters().linkUp);
    EXPECT_EQ(cam->model->counters().exposuresReleased, 1u);
    EXPECT_EQ(cam->model->counters().readoutsLost, 0u);
}

// Two reconnect pulses: the wake's own is not enough, the finish loop's second is.
INSTANTIATE_TEST_SUITE_P(Models, LargeLongExposure,
                         testing::Values(LongCase{0x5331, 30, 2}, LongCase{0x5335, 29, 2},
                                         LongCase{0x5714, 2, 2}),
                         [](const auto& info) {
                             return hexName(info.param.pid) + "_fpga" +
                                    std::to_string(info.param.fpgaVersion);
                         });

class LargeDeadLink : public LargeLongExposure {};

// The link never comes back: no frame, the exposure fails, nothing old is passed
// off as the new picture, and the camera still takes short exposures.
TEST_P(LargeDeadLink, FailsTheExposureCleanly) {
    exposure(0.001);
    const std::vector<uint8_t> before = single();
    ASSERT_EQ(before, expected());
    exposure(double(core->longExposureThreshold) / 1e6 + 0.1);
    const uint32_t sent = cam->model->counters().framesSent;

    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    EXPECT_TRUE(sensorRests());
    std::vector<uint8_t> image(imageBytes());
    EXPECT_NE(VRSGetImageData(0, image.data(), long(image.size()), 15000), VRS_OK);
    EXPECT_TRUE(capturingEnds(10s));
    EXPECT_EQ(core->exposureState, ExposureState::Failed) << "the exposure failed";
    EXPECT_FALSE(cam->model->counters().linkUp);
    EXPECT_EQ(cam->model->counters().framesSent, sent) << "no frame, not even the last one again";
}

INSTANTIATE_TEST_SUITE_P(Models, LargeDeadLink,
                         testing::Values(LongCase{0x5331, 30, 0}, LongCase{0x5715, 2, 0}),
                         [](const auto& info) { return hexName(info.param.pid); });

// The ZRN camera regulates in its firmware: the core's cooler, fan and heater follow
// what the firmware reports, not what the core would have switched itself.
class ZrnCooling : public SensorPictures {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x5339}); }
    // The cooling thread reads the camera every two seconds: wait for the state.
    bool mirrors(uint8_t on, int target) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        auto matches = [&] {
            return core->fanOn == on && core->lensHeaterOn == on && core->coolerOn == on &&
                   core->targetTemp == target;
        };
        while (!matches() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
        return matches();
    }
};

TEST_F(ZrnCooling, TheCoreFollowsTheFirmwaresRegulation) {
    ASSERT_EQ(VRSSetConfig_M(0, VRS_TARGET_TEMP, -10, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_COOLER_ON, 1, VRS_FALSE), VRS_OK);
    EXPECT_TRUE(mirrors(1, -10)) << "fan and heater on as the firmware reports";
    ASSERT_EQ(VRSSetConfig_M(0, VRS_COOLER_ON, 0, VRS_FALSE), VRS_OK);
    EXPECT_TRUE(mirrors(0, -10));
}

}  // namespace
}  // namespace vrs::test
