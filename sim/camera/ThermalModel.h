// The sensor's temperature as the camera's cooler, fan and lens heater drive it: a
// first-order lag towards an equilibrium that the drive sets. The cooler pulls the
// sensor below ambient by up to `maxCooling` degrees at full power (power grows with
// the square of the PWM duty), far less with the fan off (the hot side is not
// cleared); the lens heater warms it a little.
#pragma once

#include <cstdint>

namespace vrs::sim {

class ThermalModel {
  public:
    struct Parameters {
        double ambient = 25.0;       // °C
        double maxCooling = 35.0;    // degrees below ambient at full power, fan on
        double fanOffShare = 0.3;    // the share of that left with the fan off
        double heaterWarming = 4.0;  // degrees at full heater power
        double timeConstant = 30.0;  // seconds
        double speed = 1.0;          // model seconds per real second
    };

    ThermalModel() : ThermalModel(Parameters{}) {}
    explicit ThermalModel(Parameters parameters);

    // The drive from `now` on (seconds on any monotonic clock), as PWM duties 0..255.
    void setDrive(double now, uint8_t coolerDuty, uint8_t fanDuty, uint8_t heaterDuty);
    // The sensor temperature at `now`, in °C; times never go back.
    double temperature(double now);
    // Where the temperature heads under the present drive.
    double equilibrium() const;

  private:
    void advance(double now);

    Parameters p_;
    double temperature_;
    double time_ = 0;
    bool started_ = false;
    double coolerPower_ = 0, heaterPower_ = 0;  // 0..1
    bool fanOn_ = false;
};

}  // namespace vrs::sim
