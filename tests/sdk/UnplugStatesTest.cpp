// The camera leaves the bus in each state a program may have it in: the call in
// progress fails with a result that says so, nothing is left behind (threads, open
// descriptors, held locks), and the camera plugged in again opens and captures.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>
#include <ostream>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ProcessFootprint.h"
#include "VRSApi.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits for the camera to have received a request the predicate picks out; the
// limit only keeps a broken product from hanging the test.
bool awaitRequest(sim::VirtualCamera& camera, const std::function<bool(const sim::ControlRecord&)>& pick) {
    const auto end = Clock::now() + 60s;
    while (Clock::now() < end) {
        for (const sim::ControlRecord& r : camera.traffic())
            if (pick(r)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

bool isFlash(const sim::ControlRecord& r) {
    return r.setup.bRequest >= 0xD0 && r.setup.bRequest <= 0xD3;
}
bool isSensorAsleep(const sim::ControlRecord& r) {
    // FPGA register 6, bit 2: the sensor in low power while the FPGA times the exposure.
    return r.setup.bRequest == 0xC0 && r.setup.wIndex == 6 && (r.setup.wValue & 0x04);
}

struct State {
    const char* name;
    bool init;
    // Sets the camera up, starts the call that the unplug interrupts (if any) and
    // returns once the camera is in the state; `call` gets the call's result.
    std::function<void(RigCamera&, std::future<_VRSErrorCode>& call)> enter;
};

constexpr int kW = 256, kH = 128;

std::future<_VRSErrorCode> readFrame() {
    return std::async(std::launch::async, [] {
        std::vector<unsigned char> image(size_t(kW) * kH * 2);
        _VRSErrorCode rc;
        while ((rc = VRSGetImageData(0, image.data(), long(image.size()), -1)) == VRS_OK) {
        }
        return rc;
    });
}

void smallRegion() {
    ASSERT_EQ(VRSSetImageFormat(0, VRS_RAW16), VRS_OK);
    ASSERT_EQ(VRSSetImageSize(0, kW, kH), VRS_OK);
}

const State kStates[] = {
    {"opened", false, [](RigCamera&, std::future<_VRSErrorCode>&) {}},
    {"initialised", true, [](RigCamera&, std::future<_VRSErrorCode>&) {}},
    {"in video", true,
     [](RigCamera&, std::future<_VRSErrorCode>& call) {
         smallRegion();
         ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.002, VRS_FALSE), VRS_OK);
         ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
         call = readFrame();
     }},
    {"in a single frame", true,
     [](RigCamera& cam, std::future<_VRSErrorCode>& call) {
         smallRegion();
         // Below a second the sensor times the exposure: unplugged once the stream runs.
         ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.9, VRS_FALSE), VRS_OK);
         cam.model->clearTraffic();
         ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
         ASSERT_TRUE(awaitRequest(*cam.model, [](const sim::ControlRecord& r) {
             return r.setup.bRequest == 0xA0 && r.setup.wValue == 1;
         }));
         call = readFrame();
     }},
    {"in a long exposure, the sensor in low power", true,
     [](RigCamera& cam, std::future<_VRSErrorCode>& call) {
         smallRegion();
         ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 5.0, VRS_FALSE), VRS_OK);
         cam.model->clearTraffic();
         ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
         ASSERT_TRUE(awaitRequest(*cam.model, isSensorAsleep));
         call = readFrame();
     }},
    {"writing a dead-pixel table to flash", true,
     [](RigCamera& cam, std::future<_VRSErrorCode>& call) {
         cam.model->clearTraffic();
         call = std::async(std::launch::async, [] {
             std::vector<unsigned char> bitmap(size_t(9576) * 6388, 0);
             for (size_t i = 0; i < bitmap.size(); i += 977) bitmap[i] = 1;
             int dead = 0, bytes = 0;
             return VRSDoMakeDPSByBitmap(0, bitmap.data(), int(bitmap.size()), 9576, 6388, &dead, &bytes);
         });
         ASSERT_TRUE(awaitRequest(*cam.model, isFlash));
     }},
    {"reading the dead-pixel table from flash", true,
     [](RigCamera& cam, std::future<_VRSErrorCode>& call) {
         cam.model->clearTraffic();
         call = std::async(std::launch::async, [] {
             _VRSBool on = VRS_TRUE;
             return VRSSetEnableDPS(0, &on);
         });
         ASSERT_TRUE(awaitRequest(*cam.model, isFlash));
     }},
};

void PrintTo(const State& state, std::ostream* os) {
    *os << state.name;
}

class UnplugIn : public testing::TestWithParam<State> {};

TEST_P(UnplugIn, TheCallFailsNothingStaysBehindAndTheCameraComesBack) {
    const State& state = GetParam();
    VirtualRig rig{false};
    // Two cameras that come and go unopened leave what the bus keeps of a device and
    // whatever the SDK starts once per process (its image workers, at the first
    // listing); the descriptors then are the measure.
    RigCamera* cam = nullptr;
    for (int i = 0; i < 2; ++i) {
        cam = &rig.plug({.productId = 0x4555, .serial = "UNPLUG1", .noise = false});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        rig.unplug(*cam);
        ASSERT_EQ(VRSGetCameraCount(), 0);
    }
    const int threads = SdkThreads();
    const Descriptors before = Descriptors::now();

    cam = &rig.plug({.productId = 0x4555, .serial = "UNPLUG1", .noise = false});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    if (state.init) {
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    }
    std::future<_VRSErrorCode> call;
    state.enter(*cam, call);
    if (HasFatalFailure()) return;

    rig.unplug(*cam);
    if (call.valid()) {
        const _VRSErrorCode rc = call.get();
        EXPECT_NE(rc, VRS_OK) << "the call in progress fails";
        EXPECT_TRUE(rc == VRS_ERROR_NOT_CONNECTED || rc == VRS_ERROR_OPERATION_FAILED ||
                    rc == VRS_ERROR_EXPOSURE_FAILED || rc == VRS_ERROR_TIMEOUT)
            << VRSGetErrorString(rc);
    }
    EXPECT_EQ(VRSSetConfig_M(0, VRS_GAIN, 100, VRS_FALSE), VRS_ERROR_NOT_CONNECTED);
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
    EXPECT_EQ(VRSGetCameraCount(), 0) << "the listing drops it";
    EXPECT_EQ(SdkThreads(), threads) << "no thread left behind";
    // Beyond what was open before, only the pty the bus keeps of this camera; a socket
    // of the bus's may take a moment to go.
    Descriptors limit = before;
    ++limit.ptys;
    const auto settled = Clock::now() + 30s;
    while (!Descriptors::now().within(limit) && Clock::now() < settled) std::this_thread::sleep_for(5ms);
    const Descriptors after = Descriptors::now();
    EXPECT_TRUE(after.within(limit)) << "no descriptor left behind; before:\n"
                                     << before.listing << "now:\n"
                                     << after.listing;

    // Plugged in again it opens, initialises and takes a picture: no lock was kept.
    cam = &rig.plug({.productId = 0x4555, .serial = "UNPLUG1", .noise = false});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    smallRegion();
    ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.002, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    std::vector<unsigned char> image(size_t(kW) * kH * 2);
    EXPECT_EQ(VRSGetImageData(0, image.data(), long(image.size()), 60000), VRS_OK);
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
}

INSTANTIATE_TEST_SUITE_P(States, UnplugIn, testing::ValuesIn(kStates), [](const auto& info) {
    std::string name;
    bool upper = true;
    for (const char c : std::string(info.param.name)) {
        if (c == ' ' || c == ',' || c == '-') {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
});

}  // namespace
}  // namespace vrs::test
