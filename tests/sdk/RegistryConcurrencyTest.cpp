// Calls without the slot lock run while a re-enumeration destroys their camera.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VRSApi.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

TEST(RegistryConcurrency, UnlockedCallsSurviveRemoval) {
    VirtualRig rig;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> answered{0};
    std::thread reader([&] {
        while (!stop) {
            _VRSCameraProperties p;
            _VRSCameraState state;
            int pid;
            const _VRSErrorCode a = VRSGetCameraPropertiesByID(0, &p);
            const _VRSErrorCode b = VRSGetCameraState(0, &state);
            const _VRSErrorCode c = VRSGetCameraPID(0, &pid);
            const _VRSErrorCode d = VRSGetCameraProperties(0, &p);
            for (_VRSErrorCode rc : {a, c}) ASSERT_TRUE(rc == VRS_OK || rc == VRS_ERROR_INVALID_ID) << rc;
            // Open and unplugged, before the listing drops it: not connected.
            ASSERT_TRUE(b == VRS_OK || b == VRS_ERROR_INVALID_ID || b == VRS_ERROR_NOT_CONNECTED) << b;
            ASSERT_TRUE(d == VRS_OK || d == VRS_ERROR_INVALID_INDEX || d == VRS_ERROR_INVALID_ID) << d;
            if (a == VRS_OK) ++answered;
        }
    });
    for (int round = 0; round < 20; ++round) {
        RigCamera& cam = rig.plug({.productId = 0x5854, .serial = serialFor(0x5854, round)});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        rig.unplug(cam);
        ASSERT_EQ(VRSGetCameraCount(), 0);
    }
    stop = true;
    reader.join();
    EXPECT_GT(answered.load(), 0u);
}

}  // namespace
}  // namespace vrs::test
