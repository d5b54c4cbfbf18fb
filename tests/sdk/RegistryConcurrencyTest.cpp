// Calls without the slot lock run while a re-enumeration destroys their camera.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "VRSApi.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

TEST(RegistryConcurrency, UnlockedCallsSurviveRemoval) {
    VirtualRig rig;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> answered{0};
    std::atomic<int> wrongResult{VRS_OK};  // the first result that is neither an answer nor a clean refusal
    std::thread reader([&] {
        while (!stop) {
            _VRSCameraProperties p;
            _VRSCameraState state;
            int pid;
            const _VRSErrorCode a = VRSGetCameraPropertiesByID(0, &p);
            const _VRSErrorCode b = VRSGetCameraState(0, &state);
            const _VRSErrorCode c = VRSGetCameraPID(0, &pid);
            const _VRSErrorCode d = VRSGetCameraProperties(0, &p);
            for (_VRSErrorCode rc : {a, b, c})
                if (rc != VRS_OK && rc != VRS_ERROR_INVALID_ID) wrongResult = rc;
            if (d != VRS_OK && d != VRS_ERROR_INVALID_INDEX && d != VRS_ERROR_INVALID_ID) wrongResult = d;
            if (a == VRS_OK) ++answered;
        }
    });
    // Every round the reader is seen answering for the camera before it leaves, so
    // the removal always races calls that were reaching a live camera.
    bool setUp = true, seen = true;
    for (int round = 0; round < 20 && setUp && seen; ++round) {
        const unsigned before = answered;
        RigCamera& cam = rig.plug({.productId = 0x5854, .serial = serialFor(0x5854, round)});
        setUp = VRSGetCameraCount() == 1 && VRSOpenCamera(0) == VRS_OK;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (setUp && answered == before && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        seen = answered > before;
        rig.unplug(cam);
        EXPECT_EQ(VRSGetCameraCount(), 0) << "round " << round;
    }
    stop = true;
    reader.join();
    EXPECT_TRUE(setUp) << "a camera was listed and opened every round";
    EXPECT_TRUE(seen) << "the reader got answers from every camera";
    EXPECT_EQ(wrongResult, VRS_OK);
}

}  // namespace
}  // namespace vrs::test
