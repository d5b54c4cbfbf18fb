// Without noise a camera's frames are a function of its settings: two frames taken
// with the same settings are the same bytes, on every model, and on the AR0130 also
// when the host times a long exposure by holding the trigger, which it cannot time to
// the microsecond twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ProductModel.h"
#include "SensorPictures.h"

namespace vrs::test {
namespace {

std::string hexName(uint16_t pid) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", unsigned(pid));
    return name;
}

// The median of a 16-bit frame: the sky's background.
int background(const std::vector<uint8_t>& frame) {
    std::vector<int> v;
    for (size_t i = 0; i + 1 < frame.size(); i += 2) v.push_back(frame[i] | frame[i + 1] << 8);
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

bool hasPicture(const std::vector<uint8_t>& frame) {
    return std::adjacent_find(frame.begin(), frame.end(), std::not_equal_to<>()) != frame.end();
}

class RepeatableFrames : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam()}); }
};

TEST_P(RepeatableFrames, TwoFramesOfTheSameSettingsAreTheSameBytes) {
    geometry({1, false, int(core->maxWidth) / 2, int(core->maxHeight) / 2, 64, 32, VRS_RAW16, VRS_FLIP_NONE});
    exposure(0.01);
    const std::vector<uint8_t> first = single();
    ASSERT_TRUE(hasPicture(first)) << "a frame of one value proves nothing";
    EXPECT_EQ(single(), first);
}

// A long exposure is timed by the FPGA (or, on the AR0130, by the host holding the
// trigger) with the sensor in low power between; its frame is as repeatable.
TEST_P(RepeatableFrames, TwoLongExposuresOfTheSameSettingsAreTheSameBytes) {
    geometry({1, false, int(core->maxWidth) / 2, int(core->maxHeight) / 2, 64, 32, VRS_RAW16, VRS_FLIP_NONE});
    exposure(1.0);
    ASSERT_TRUE(core->isLongExposure);
    const std::vector<uint8_t> first = single(10000);
    ASSERT_TRUE(hasPicture(first)) << "a frame of one value proves nothing";
    EXPECT_EQ(single(10000), first);
}

std::vector<uint16_t> everyModel() {
    std::vector<uint16_t> ids(sim::ProductModel::productIds().begin(), sim::ProductModel::productIds().end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, RepeatableFrames, testing::ValuesIn(everyModel()),
                         [](const auto& info) { return hexName(info.param); });

class RepeatableLongFrames : public SensorPictures {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x1303}); }
};

// The trigger's width differs from one long exposure to the next by the host's
// scheduling; the frames may not, and a longer exposure is still a brighter frame.
TEST_F(RepeatableLongFrames, TheAr0130sTriggeredExposureGivesTheSameFrameEachTime) {
    geometry({1, false, 400, 300, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
    // Sky enough that a 12-bit step is a small part of it.
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 200, VRS_FALSE), VRS_OK);
    exposure(1.2);
    ASSERT_TRUE(core->isLongExposure);
    const std::vector<uint8_t> first = single(10000);
    ASSERT_TRUE(hasPicture(first));
    EXPECT_EQ(single(10000), first);

    exposure(1.5);
    const std::vector<uint8_t> longer = single(10000);
    exposure(0.0001);
    const int black = background(single());
    const double ratio = double(background(longer) - black) / double(background(first) - black);
    EXPECT_NEAR(ratio, 1.5 / 1.2, 0.02) << "the background follows the exposure";
}

}  // namespace
}  // namespace vrs::test
