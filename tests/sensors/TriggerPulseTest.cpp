// The models with a trigger input, with a trigger source wired to it, through the
// public calls: each exposure the client starts waits, armed, for a pulse on the
// input, however long it takes, and each pulse gives exactly one frame; a pulse with
// nothing armed gives none. Each test waits for the camera to report the exposure
// armed before it pulses, so that no pulse falls between a start and its release.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string hexName(uint16_t pid) {
    char name[8];
    std::snprintf(name, sizeof name, "%04X", unsigned(pid));
    return name;
}

class TriggerPulses : public SensorPictures, public testing::WithParamInterface<uint16_t> {
  protected:
    void SetUp() override {
        plugAndOpen({.productId = GetParam(), .triggerInput = true});
        geometry({1, false, 100, 100, 128, 64, VRS_RAW16, VRS_FLIP_NONE});
        ASSERT_EQ(VRSSetTrgModeEnable(0, VRS_TRUE), VRS_OK);
    }
    sim::VirtualCamera& camera() { return *cam->model; }
    // Starts an exposure and waits until the camera holds it armed.
    void arm() {
        ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
        ASSERT_TRUE(camera().awaitArmed(Clock::now() + 60s)) << "the release never reached the camera";
    }
    _VRSErrorCode fetch(int timeoutMs) {
        std::vector<uint8_t> image(imageBytes());
        return VRSGetImageData(0, image.data(), long(image.size()), timeoutMs);
    }
    int dropped() {
        int count = -1;
        EXPECT_EQ(VRSGetDroppedImagesCount(0, &count), VRS_OK);
        return count;
    }
};

TEST_P(TriggerPulses, AnArmedExposureWaitsForItsPulsePastEveryReceiveTimeOut) {
    const unsigned resets = camera().resets();
    arm();
    EXPECT_EQ(fetch(200), VRS_ERROR_OPERATION_FAILED) << "no pulse, no frame";
    // The frame thread's wait for the first chunk runs out again and again; the
    // exposure stays armed through each, with no stream restart (which stops the
    // FPGA, and with it the arming) or device reset.
    const auto end = Clock::now() + 60s;
    while (core->triggerWaits < 3 && camera().armed() && Clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(camera().armed()) << "the armed exposure was given up";
    ASSERT_GE(core->triggerWaits, 3u);
    EXPECT_FALSE(core->IsHasAvailableData());
    EXPECT_EQ(camera().resets(), resets);
    EXPECT_EQ(dropped(), 0) << "waiting for a trigger is no receive error";
    _VRSCameraState state = VRS_STATE_OPENED;
    ASSERT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_EXPOSING);

    ASSERT_TRUE(camera().pulseTrigger());
    EXPECT_EQ(frame(), expected());
    EXPECT_EQ(camera().counters().framesSent, 1u);
}

TEST_P(TriggerPulses, EachPulseOnAnArmedExposureGivesExactlyOneFrame) {
    EXPECT_FALSE(camera().pulseTrigger()) << "before any start: nothing armed";
    constexpr unsigned kFrames = 3;
    for (unsigned i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        arm();
        ASSERT_TRUE(camera().pulseTrigger());
        EXPECT_FALSE(camera().pulseTrigger()) << "a second pulse while it exposes";
        EXPECT_EQ(frame(), expected());
        // The frame is in; nothing is armed until the next start.
        EXPECT_FALSE(camera().pulseTrigger()) << "a pulse after the frame";
        EXPECT_EQ(fetch(200), VRS_ERROR_OPERATION_FAILED) << "one pulse, one frame";
        // A client ends each triggered capture before it starts the next.
        ASSERT_EQ(VRSStopExposure(0), VRS_OK);
    }
    const sim::CameraCounters c = camera().counters();
    EXPECT_EQ(c.framesSent, kFrames);
    EXPECT_EQ(c.exposuresArmed, kFrames);
    EXPECT_EQ(c.exposuresReleased, kFrames);
    EXPECT_EQ(c.pulsesIgnored, 1 + 2 * kFrames);
    EXPECT_EQ(dropped(), 0);
}

// A stop while the exposure waits for its pulse ends the capture, and the stopped
// FPGA forgets the arming; the next start is taken by the next pulse.
TEST_P(TriggerPulses, AStopEndsTheWaitAndTheNextStartTakesTheNextPulse) {
    arm();
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
    EXPECT_FALSE(core->isCapturing);
    EXPECT_FALSE(camera().armed()) << "the stopped FPGA forgets the arming";
    arm();
    ASSERT_TRUE(camera().pulseTrigger());
    EXPECT_EQ(frame(), expected());
}

// The camera leaves the bus while its exposure waits for a pulse: the capture ends
// as failed instead of waiting on.
TEST_P(TriggerPulses, ACameraUnpluggedWhileArmedEndsTheCapture) {
    arm();
    rig.unplug(*cam);
    EXPECT_TRUE(capturingEnds(60s));
    EXPECT_EQ(core->exposureState, ExposureState::Failed);
}

INSTANTIATE_TEST_SUITE_P(Models, TriggerPulses, testing::Values(0x178B, 0x462A, 0x464A),
                         [](const auto& info) { return hexName(info.param); });

}  // namespace
}  // namespace vrs::test
