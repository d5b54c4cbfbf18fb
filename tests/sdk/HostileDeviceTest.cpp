// A camera that answers at random for a while (stalls, random bytes, random
// lengths, random bulk data): whatever it sends, the SDK neither crashes nor hangs,
// hands over no frame the camera did not send, and works again once it behaves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VRSApi.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

constexpr int kWidth = 256, kHeight = 128;

// The public calls a capture program makes, results aside: under a hostile camera
// any of them may fail, but a frame handed over must be the one the camera renders.
void CaptureSession(RigCamera& cam, unsigned& framesDelivered) {
    VRSOpenCamera(0);
    VRSInitCamera(0);
    VRSSetImageFormat(0, VRS_RAW16);
    VRSSetImageSize(0, kWidth, kHeight);
    VRSSetImageStartPos(0, 32, 32);
    VRSSetConfig_M(0, VRS_EXP_SEC, 0.002, VRS_FALSE);
    VRSSetConfig_M(0, VRS_GAIN, 100, VRS_FALSE);
    int firmware = 0, fpga = 0, build = 0, sub = 0;
    VRSGetCameraFWAndFPGAVer(0, &firmware, &fpga, &build, &sub);
    _VRSConfigValue value{};
    _VRSBool isAuto = VRS_FALSE;
    VRSGetConfig(0, VRS_TEMPERATURE, &value, &isAuto);
    std::vector<unsigned char> image(size_t(kWidth) * kHeight * 2);
    for (const _VRSBool single : {VRS_TRUE, VRS_FALSE}) {
        if (VRSStartExposure(0, single) != VRS_OK) continue;
        for (int i = 0; i < 3; ++i) {
            if (VRSGetImageData(0, image.data(), long(image.size()), 300) != VRS_OK) continue;
            ++framesDelivered;
            const std::vector<uint8_t> sent = cam.model->render(cam.model->readout(), 0);
            EXPECT_TRUE(sent.size() == image.size() &&
                        std::memcmp(sent.data(), image.data(), image.size()) == 0)
                << "a frame handed over is one the camera sent";
        }
        VRSStopExposure(0);
    }
    VRSCloseCamera(0);
}

class HostileDevice : public testing::TestWithParam<uint32_t> {};

TEST_P(HostileDevice, NoCrashNoHangNoInventedFrameAndRecoveryAfterwards) {
    VirtualRig rig{false};
    RigCamera& cam = rig.plug({.productId = 0x4555, .noise = false});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    cam.model->setHostile(GetParam(), 400);
    unsigned hostileFrames = 0;
    for (int session = 0; session < 3; ++session) CaptureSession(cam, hostileFrames);

    // Once the camera behaves, the SDK takes pictures from it again.
    cam.model->setHostile(0, 0);
    ASSERT_EQ(VRSGetCameraCount(), 1);
    unsigned frames = 0;
    CaptureSession(cam, frames);
    EXPECT_GT(frames, 0u) << "captures work again";
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileDevice, testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace vrs::test
