// The IMX585's two-readout HDR mode end to end: the FPGA merges both readouts into
// the frame the virtual sensor renders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

class Imx585Hdr : public SensorPictures {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x5850, .fpgaVersion = 17}); }
};

TEST_F(Imx585Hdr, TwoReadoutsAreMergedByTheFpga) {
    int modes = 0;
    ASSERT_EQ(VRSGetSensorModeCount(0, &modes), VRS_OK);
    ASSERT_EQ(modes, 2);
    ASSERT_EQ(VRSSetSensorMode(0, 1), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_OFFSET, 20, VRS_FALSE), VRS_OK);
    for (const Shot& s : {Shot{1, false, 1200, 700, 160, 80, VRS_RAW16, VRS_FLIP_NONE},
                          Shot{2, true, 300, 200, 96, 48, VRS_RAW16, VRS_FLIP_HORI}}) {
        SCOPED_TRACE(s.bin);
        geometry(s);
        const sim::ReadoutSettings r = cam->model->readout();
        EXPECT_TRUE(r.hdrMerge);
        EXPECT_EQ(r.height, 2 * core->imgHeight * core->softBin) << "both readouts enter the FPGA";
        EXPECT_EQ(r.hdrOffset, 1721) << "the merged black level";
        const std::vector<uint8_t> image = single();
        ASSERT_EQ(image, expected());
    }
    // 8-bit output has one readout even in the HDR mode.
    geometry({1, false, 1200, 700, 160, 80, VRS_RAW8, VRS_FLIP_NONE});
    EXPECT_FALSE(cam->model->readout().hdrMerge);
    EXPECT_EQ(single(), expected());
}

}  // namespace
}  // namespace vrs::test
