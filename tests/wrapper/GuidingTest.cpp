// Pulse guiding through the wrapper on a camera with an ST4 port: the virtual camera
// records which guide outputs are driven and every switch on the wire.
#include <chrono>
#include <string>
#include <vector>

#include "VRSCamerasManager.h"
#include "VRSImx455.h"
#include "WrapperFixture.h"

namespace vrs::test {
namespace {

using Clock = std::chrono::steady_clock;

// A Merrow 455 fitted with the port that other models carry.
class GuidedImx455 : public VRSImx455 {
  public:
    GuidedImx455(int index, uint16_t pid) : VRSImx455(index, pid) { hasST4Port = 1; }
    ~GuidedImx455() override { StopThreads(); }
};
// Outputs (the guide axes): east 0, west 1, north 2, south 3.
constexpr uint8_t kEast = 1 << 0, kWest = 1 << 1, kNorth = 1 << 2, kSouth = 1 << 3;

class GuidingTest : public WrapperTest {
  protected:
    void SetUp() override {
        VRSCamerasManager::GetInstance()->SetFactory([](int index, int pid) -> std::unique_ptr<VRSCamera> {
            return std::make_unique<GuidedImx455>(index, uint16_t(pid));
        });
        plugAndConnect(kMerrowMono);
        ASSERT_TRUE(wrapper.isST4Available());
        cam->model->clearTraffic();
    }
    // The switches sent (request 0xA6), as "on 2", "off 0", … in order.
    std::vector<std::string> switches() {
        std::vector<std::string> out;
        for (const sim::ControlRecord& r : cam->model->traffic())
            if (r.setup.bRequest == 0xA6)
                out.push_back((r.setup.wValue ? "on " : "off ") + std::to_string(r.setup.wIndex));
        cam->model->clearTraffic();
        return out;
    }
};

TEST_F(GuidingTest, AnAsynchronousPulseStaysOnUntilSwitchedOff) {
    struct Case {
        int east, west, north, south;
        uint8_t mask;  // driven afterwards
    };
    const Case cases[] = {
        {300, 0, 0, 0, kEast},     {0, 0, 0, 0, 0}, {0, 250, 0, 0, kWest}, {0, 0, 0, 0, 0},
        {0, 0, 120, 0, kNorth},    {0, 0, 0, 0, 0}, {0, 0, 0, 90, kSouth}, {0, 0, 0, 0, 0},
        {100, 100, 0, 40, kSouth},  // the X pair does not decide: the Y pair does
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.east << " " << c.west << " " << c.north << " " << c.south);
        EXPECT_EQ(wrapper.RelayActivate(c.east, c.west, c.north, c.south, false, false), PLUGIN_OK);
        EXPECT_EQ(cam->model->st4Mask(), c.mask);
        _VRSConfigValue v{};
        ASSERT_EQ(VRSGetConfig(cameraId, VRS_GUIDE_SOUTH, &v, nullptr), VRS_OK);
        EXPECT_EQ(v.boolValue == VRS_TRUE, (c.mask & kSouth) != 0) << "the control reads the port";
    }
    EXPECT_EQ(wrapper.RelayActivate(100, 100, 50, 50, false, false), PLUGIN_ERR_NOT_AVAILABLE)
        << "neither pair decides";
    EXPECT_EQ(cam->model->st4Mask(), 0);
}

TEST_F(GuidingTest, AbortSwitchesEveryOutputOff) {
    ASSERT_EQ(wrapper.RelayActivate(0, 200, 0, 0, false, false), PLUGIN_OK);
    ASSERT_EQ(cam->model->st4Mask(), kWest);
    switches();
    EXPECT_EQ(wrapper.RelayActivate(0, 0, 0, 0, false, true), PLUGIN_OK);
    EXPECT_EQ(cam->model->st4Mask(), 0);
    EXPECT_EQ(switches(), (std::vector<std::string>{"off 2", "off 3", "off 0", "off 1"}))
        << "north, south, east, west";
}

// A synchronous pulse on both axes: both on, the shorter off first, and the call
// returns only when the longer one has ended (never before its length).
TEST_F(GuidingTest, ASynchronousPulseEndsTheShorterAxisFirst) {
    struct Case {
        int east, west, north, south;
        std::vector<std::string> sent;
        std::chrono::milliseconds longest;
    };
    const Case cases[] = {
        {60, 0, 0, 20, {"on 0", "on 3", "off 3", "off 0"}, std::chrono::milliseconds(60)},
        {0, 20, 70, 0, {"on 1", "on 2", "off 1", "off 2"}, std::chrono::milliseconds(70)},
        {40, 0, 0, 0, {"on 0", "off 0"}, std::chrono::milliseconds(40)},
        {0, 0, 0, 30, {"on 3", "off 3"}, std::chrono::milliseconds(30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.east << " " << c.west << " " << c.north << " " << c.south);
        const auto start = Clock::now();
        EXPECT_EQ(wrapper.RelayActivate(c.east, c.west, c.north, c.south, true, false), PLUGIN_OK);
        EXPECT_GE(Clock::now() - start, c.longest);
        EXPECT_EQ(cam->model->st4Mask(), 0) << "nothing left on";
        EXPECT_EQ(switches(), c.sent);
    }
}

}  // namespace
}  // namespace vrs::test
