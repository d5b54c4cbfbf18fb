// Tells a set point the cooler cannot reach: the cooler has been at full power and the
// sensor no longer cooling for a while. Fed with each reading of the cooling state;
// time in seconds on any steady clock.
#pragma once

#include <optional>

namespace vrs::indi {

class SetPointWatch {
  public:
    // How long full power must leave the sensor no cooler, and by how much it must
    // cool to count as still on its way.
    static constexpr double kSettleSeconds = 30;
    static constexpr double kStepCelsius = 0.1;

    // A new set point, or the cooler switched: the watch starts again.
    void restart() { lowest_.reset(); }

    // True while the set point is out of reach.
    bool update(double now, double temperature, double target, int power, int fullPower);

  private:
    std::optional<double> lowest_;  // coldest reading since the last fall or power below full
    double since_ = 0;
};

}  // namespace vrs::indi
