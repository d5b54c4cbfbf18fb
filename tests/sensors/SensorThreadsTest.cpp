// Sensor programming from two threads at once: automatic gain reprograms the sensor
// from the cooling thread while a caller changes the geometry, which reprograms gain
// and offset itself. Held register sequences, sensor and FPGA, must never interleave.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "SensorWire.h"
#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// The first place where a hold opens while another is still open, or "".
std::string nestedHold(const std::vector<std::string>& tokens, const std::string& on,
                       const std::string& off) {
    bool open = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == on) {
            if (open) return "request " + std::to_string(i);
            open = true;
        } else if (tokens[i] == off) {
            open = false;
        }
    }
    return "";
}

struct Threaded {
    uint16_t pid;
    const char* hold;  // the sensor's hold register
};

void PrintTo(const Threaded& t, std::ostream* os) {
    *os << std::hex << t.pid;
}

class SensorThreads : public testing::TestWithParam<Threaded> {};

TEST_P(SensorThreads, GainFromOneThreadAndGeometryFromAnotherNeverInterleave) {
    VirtualRig rig{false};
    RigCamera& cam = rig.plug({.productId = GetParam().pid, .noise = false});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    const std::shared_ptr<VRSCamera> core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
    ASSERT_TRUE(core);
    cam.model->clearTraffic();

    constexpr int kRounds = 30;
    // What the cooling thread does under automatic gain, for as long as the geometry changes.
    std::atomic<bool> done{false};
    std::thread gain([&] {
        for (unsigned i = 0; !done; ++i) core->SetGainValueAuto(i * 17 % 700, true);
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(VRSSetImageBin(0, i % 2 ? 2 : 1), VRS_OK);
        ASSERT_EQ(VRSSetImageSize(0, 256 + 16 * (i % 4), 128), VRS_OK);
        ASSERT_EQ(VRSSetImageStartPos(0, i * 8, i * 4), VRS_OK);
    }
    done = true;
    gain.join();

    const std::vector<std::string> t = tokens(*cam.model);
    const std::string hold = std::string("sen ") + GetParam().hold;
    EXPECT_EQ(nestedHold(t, hold + "=1", hold + "=0"), "") << "a sensor hold opened inside another";
    EXPECT_EQ(nestedHold(t, "fpga 1=1", "fpga 1=0"), "") << "an FPGA update hold opened inside another";
    EXPECT_EQ(cam.model->sensorWritesOutsideHold(), 0u);
    EXPECT_EQ(cam.model->multiByteWritesOutsideHold(), 0u);
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
}

// Gain inside a geometry change (IMX585, IMX294), exposure inside a gain change
// across 32 dB (IMX432).
INSTANTIATE_TEST_SUITE_P(Models, SensorThreads,
                         testing::Values(Threaded{0x5854, "3001"}, Threaded{0x4620, "3001"},
                                         Threaded{0x2944, "302B"}, Threaded{0x4321, "3034"}),
                         [](const auto& info) {
                             char name[8];
                             std::snprintf(name, sizeof name, "%04X", unsigned(info.param.pid));
                             return std::string(name);
                         });

}  // namespace
}  // namespace vrs::test
