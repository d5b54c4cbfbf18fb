// Every model's 16-bit frames carry the sensor's ADC bits at the top of the word,
// as many as the camera reports (`bitDepth`): none below them, and the lowest of
// them in use. The virtual camera renders each readout at the depth the sensor's
// registers select, so an SDK that programs another depth than the one it reports
// shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ProductModel.h"
#include "VRSApi.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

class AdcDepth : public testing::TestWithParam<uint16_t> {
  protected:
    VirtualRig rig_{false};
};

TEST_P(AdcDepth, SixteenBitFramesHoldTheReportedBitsAtTheTop) {
    const uint16_t pid = GetParam();
    rig_.plug({.productId = pid, .serial = serialFor(pid, 1), .noise = false});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    _VRSCameraProperties props{};
    ASSERT_EQ(VRSGetCameraPropertiesByID(0, &props), VRS_OK);
    ASSERT_GE(props.bitDepth, 10);
    ASSERT_LE(props.bitDepth, 16);

    // A region about a star field's worth of pixels, long enough for stars to stand
    // out of the background: its values use every bit the ADC has.
    const int w = 512, h = 256;
    ASSERT_EQ(VRSSetImageFormat(0, VRS_RAW16), VRS_OK);
    ASSERT_EQ(VRSSetImageSize(0, w, h), VRS_OK);
    ASSERT_EQ(VRSSetImageStartPos(0, props.maxWidth / 2 - w / 2, props.maxHeight / 2 - h / 2), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.2, VRS_FALSE), VRS_OK);
    int fw = 0, fh = 0;
    ASSERT_EQ(VRSGetImageSize(0, &fw, &fh), VRS_OK);
    std::vector<uint16_t> frame(size_t(fw) * size_t(fh));
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    ASSERT_EQ(
        VRSGetImageData(0, reinterpret_cast<unsigned char*>(frame.data()), long(frame.size() * 2), 60000),
        VRS_OK);
    VRSStopExposure(0);
    VRSCloseCamera(0);

    const unsigned unused = 16u - unsigned(props.bitDepth);
    const uint16_t below = uint16_t((1u << unused) - 1), lowest = uint16_t(1u << unused);
    uint16_t seen = 0;
    for (const uint16_t v : frame) seen |= v;
    EXPECT_EQ(seen & below, 0) << "bits below a " << props.bitDepth << "-bit ADC's are set";
    EXPECT_NE(seen & lowest, 0) << "the lowest bit of a " << props.bitDepth
                                << "-bit ADC is never set: the sensor reads fewer bits";
}

std::vector<uint16_t> everyModel() {
    std::vector<uint16_t> ids(sim::ProductModel::productIds().begin(), sim::ProductModel::productIds().end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, AdcDepth, testing::ValuesIn(everyModel()),
                         [](const testing::TestParamInfo<uint16_t>& info) {
                             char s[8];
                             std::snprintf(s, sizeof s, "%04X", info.param);
                             return std::string(s);
                         });

}  // namespace
}  // namespace vrs::test
