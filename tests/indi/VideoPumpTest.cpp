// The INDI driver's video pump against a virtual camera: frames reach the sink, a stop
// ends them, and a camera that leaves the bus ends the pump with the reason instead of
// leaving it to spin on calls that fail at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "VRSApi.h"
#include "VideoPump.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

constexpr int kW = 256, kH = 128;

// Waits for a condition the product brings about; the limit only keeps a broken
// product from hanging the test.
bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class Pump : public testing::Test {
  protected:
    void SetUp() override {
        cam = &rig.plug({.productId = 0x4555, .noise = false});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        ASSERT_EQ(VRSSetImageFormat(0, VRS_RAW16), VRS_OK);
        ASSERT_EQ(VRSSetImageSize(0, kW, kH), VRS_OK);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.002, VRS_FALSE), VRS_OK);
    }
    void TearDown() override {
        pump.stop();
        VRSCloseCamera(0);
    }
    _VRSErrorCode start() {
        return pump.start(0, size_t(kW) * kH * 2, [this](const uint8_t*, size_t bytes) {
            if (bytes == size_t(kW) * kH * 2) ++frames;
        });
    }

    VirtualRig rig{false};
    RigCamera* cam = nullptr;
    indi::VideoPump pump;
    std::atomic<unsigned> frames{0};
};

TEST_F(Pump, FramesFlowUntilTheStop) {
    ASSERT_EQ(start(), VRS_OK);
    ASSERT_TRUE(eventually([&] { return frames >= 3; }));
    EXPECT_TRUE(pump.running());
    pump.stop();
    const unsigned after = frames;
    EXPECT_FALSE(pump.running());
    EXPECT_EQ(pump.endedWith(), VRS_OK) << "a stop is no failure";
    EXPECT_EQ(frames, after) << "no frame after the stop";
    ASSERT_EQ(start(), VRS_OK) << "and it starts again";
    EXPECT_TRUE(eventually([&] { return frames > after; }));
}

TEST_F(Pump, ACameraLeavingTheBusEndsThePumpWithTheReason) {
    ASSERT_EQ(start(), VRS_OK);
    ASSERT_TRUE(eventually([&] { return frames >= 1; }));
    rig.unplug(*cam);
    ASSERT_TRUE(eventually([&] { return pump.endedWith() != VRS_OK; }));
    EXPECT_EQ(pump.endedWith(), VRS_ERROR_NOT_CONNECTED);
    EXPECT_FALSE(pump.running());
}

}  // namespace
}  // namespace vrs::test
