// The virtual camera's thermal behaviour: where each drive takes the sensor, and how
// fast it gets there.
#include <gtest/gtest.h>

#include <cmath>

#include "ThermalModel.h"

namespace vrs::sim {
namespace {

TEST(ThermalModel, EachDriveSettlesAtItsEquilibrium) {
    struct Case {
        const char* name;
        uint8_t cooler, fan, heater;
        double settled;
    };
    // Ambient 25 °C, 35 degrees of cooling at full power with the fan on, 30 % of it
    // with the fan off, 4 degrees of heater warming; power follows the square of the duty.
    const Case cases[] = {
        {"nothing on", 0, 0, 0, 25.0},
        {"full cooling", 255, 255, 0, -10.0},
        {"full cooling, fan off", 255, 0, 0, 14.5},
        {"a quarter of the power at half duty", 128, 255, 0, 25.0 - 35.0 * (128.0 / 255) * (128.0 / 255)},
        {"the fan alone", 0, 255, 0, 25.0},
        {"the heater alone", 0, 0, 255, 29.0},
        {"cooling against the heater", 255, 255, 255, -6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThermalModel model;
        model.setDrive(0, c.cooler, c.fan, c.heater);
        EXPECT_NEAR(model.equilibrium(), c.settled, 1e-9);
        EXPECT_NEAR(model.temperature(3600), c.settled, 1e-6) << "settled after an hour";
    }
}

TEST(ThermalModel, FollowsTheDriveWithItsTimeConstant) {
    for (const double speed : {1.0, 30.0}) {
        SCOPED_TRACE(speed);
        ThermalModel model(ThermalModel::Parameters{.speed = speed});
        model.setDrive(100, 255, 255, 0);
        EXPECT_DOUBLE_EQ(model.temperature(100), 25.0) << "no jump when the drive changes";
        // After one time constant, 1 - 1/e of the way from 25 to -10 °C.
        const double oneTau = 100 + 30.0 / speed;
        EXPECT_NEAR(model.temperature(oneTau), -10.0 + 35.0 / std::exp(1.0), 1e-9);
        EXPECT_NEAR(model.temperature(oneTau - 5), -10.0 + 35.0 / std::exp(1.0), 1e-9)
            << "time never goes back";
        // Switched off half-way, it warms back towards ambient from where it was.
        const double cold = model.temperature(oneTau);
        model.setDrive(oneTau, 0, 0, 0);
        EXPECT_NEAR(model.temperature(oneTau + 30.0 / speed), 25.0 - (25.0 - cold) / std::exp(1.0), 1e-9);
    }
}

}  // namespace
}  // namespace vrs::sim
