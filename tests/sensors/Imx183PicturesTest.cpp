// The IMX183 end to end where it differs from the register-hold classes' table: regions
// low on the sensor, where the window cannot follow them, as crops of the full frame,
// and video through changes at sensor bin 2 onto such a region.
#include <gtest/gtest.h>

#include <vector>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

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

}  // namespace
}  // namespace vrs::test
