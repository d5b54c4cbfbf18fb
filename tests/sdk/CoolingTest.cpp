// The cooling thread against the virtual camera's thermal behaviour: the cooler as
// the caller leaves it, and the regulation pulling the sensor towards its set point.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "VRSApi.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t kRegFan = 39, kRegCool = 37;

class Cooling : public testing::Test {
  protected:
    void open(double thermalSpeed = 1.0) {
        cam = &rig.plug({.productId = 0x4555, .noise = false, .thermalSpeed = thermalSpeed});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    }
    void TearDown() override { VRSCloseCamera(0); }

    // Waits for a condition the product brings about; the limit only keeps a broken
    // product from hanging the test.
    static bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    unsigned temperatureReads() const {
        unsigned n = 0;
        for (const sim::ControlRecord& r : cam->model->traffic()) n += r.setup.bRequest == 0xA8;
        return n;
    }
    int64_t intConfig(_VRSConfig id) {
        _VRSConfigValue v{};
        _VRSBool autoMode = VRS_FALSE;
        EXPECT_EQ(VRSGetConfig(0, id, &v, &autoMode), VRS_OK);
        return v.intValue;
    }
    double temperature() {
        _VRSConfigValue v{};
        _VRSBool autoMode = VRS_FALSE;
        EXPECT_EQ(VRSGetConfig(0, VRS_TEMPERATURE, &v, &autoMode), VRS_OK);
        return v.floatValue;
    }

    VirtualRig rig{false};
    RigCamera* cam = nullptr;
};

TEST_F(Cooling, ACoolerSwitchedOnStraightAfterInitStaysOn) {
    open();
    _VRSConfigValue on{.boolValue = VRS_TRUE};
    ASSERT_EQ(VRSSetConfig(0, VRS_COOLER_ON, on, VRS_FALSE), VRS_OK);
    const unsigned before = temperatureReads();
    // The cooling thread's first reading comes after whatever it does on starting.
    ASSERT_TRUE(eventually([&] { return temperatureReads() > before; }));
    _VRSConfigValue value{};
    _VRSBool autoMode = VRS_FALSE;
    ASSERT_EQ(VRSGetConfig(0, VRS_COOLER_ON, &value, &autoMode), VRS_OK);
    EXPECT_EQ(value.boolValue, VRS_TRUE);
    EXPECT_NE(cam->model->fpgaRegister(kRegFan), 0) << "the fan runs with the cooler";
}

TEST_F(Cooling, RegulationPullsTheSensorBelowAmbientTowardsTheTarget) {
    open(30.0);  // thirty model seconds per second: the sensor follows within a tick
    const double ambient = temperature();
    EXPECT_NEAR(ambient, 25.0, 0.05) << "no drive: the sensor sits at ambient";
    _VRSConfigValue target{.intValue = -10}, on{.boolValue = VRS_TRUE};
    ASSERT_EQ(VRSSetConfig(0, VRS_TARGET_TEMP, target, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetConfig(0, VRS_COOLER_ON, on, VRS_FALSE), VRS_OK);
    ASSERT_TRUE(eventually([&] { return temperature() < ambient - 1.0; }))
        << "the sensor stays at " << temperature() << " °C with the cooler at "
        << intConfig(VRS_COOL_POWER_PERC) << " %";
    EXPECT_GT(intConfig(VRS_COOL_POWER_PERC), 0);
    EXPECT_GT(temperature(), -10.5) << "not past the target on the way";

    // Off again: the drive stops and the sensor warms back towards ambient.
    const double cooled = temperature();
    _VRSConfigValue off{.boolValue = VRS_FALSE};
    ASSERT_EQ(VRSSetConfig(0, VRS_COOLER_ON, off, VRS_FALSE), VRS_OK);
    ASSERT_TRUE(eventually([&] { return cam->model->fpgaRegister(kRegCool) == 0; }));
    EXPECT_TRUE(eventually([&] { return temperature() > cooled + 1.0; }));
}

// A manual power set straight after switching the regulated cooler off stays: the
// cooling thread, which saw the cooler on, neither drives it on its next turn nor
// zeroes it as its late reaction to the switch-off. Two temperature reads after a
// point in time mean that a whole turn of the thread began after it.
TEST_F(Cooling, ManualPowerAfterSwitchingOffIsNotUndoneByTheThread) {
    open();
    auto awaitTurns = [&](unsigned turns) {
        const unsigned from = temperatureReads();
        return eventually([&] { return temperatureReads() >= from + turns; });
    };
    _VRSConfigValue target{.intValue = -40}, on{.boolValue = VRS_TRUE}, off{.boolValue = VRS_FALSE};
    ASSERT_EQ(VRSSetConfig(0, VRS_TARGET_TEMP, target, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetConfig(0, VRS_COOLER_ON, on, VRS_FALSE), VRS_OK);
    ASSERT_TRUE(awaitTurns(3)) << "the thread regulates";
    ASSERT_EQ(VRSSetConfig(0, VRS_COOLER_ON, off, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetCoolerPower(0, 50), VRS_OK);
    const int duty = cam->model->fpgaRegister(kRegCool);
    EXPECT_NE(duty, 0);
    ASSERT_TRUE(awaitTurns(2));
    EXPECT_EQ(intConfig(VRS_COOL_POWER_PERC), 50);
    EXPECT_EQ(cam->model->fpgaRegister(kRegCool), duty);
}

}  // namespace
}  // namespace vrs::test
