// Tells when a set point below the sensor is out of the cooler's reach: the drive
// has stayed at its ceiling while the temperature, over a whole window of time,
// has fallen less than a given amount. A drop of the drive below the ceiling
// starts the window again.
#pragma once

#include <deque>

namespace vrs::client {

class ReachTracker {
  public:
    // The rule `vrs cool` and the INDI driver share: within one regulation step (5 %)
    // of full power for a minute, in which the sensor cooled by less than half a
    // degree. A cooler closing in on a set point it can reach is either below full
    // power or still falling faster.
    static constexpr int kRegulationStep = 5;
    static constexpr double kStallSeconds = 60;
    static constexpr double kStallFall = 0.5;

    // `fullPower`: the drive, in percent, counted as the ceiling.
    ReachTracker(double target, int fullPower, double windowSeconds, double minFall)
        : target_(target), fullPower_(fullPower), window_(windowSeconds), minFall_(minFall) {}

    // One reading, `seconds` after the regulation began.
    void add(double seconds, double temperature, int powerPercent);

    bool outOfReach() const { return outOfReach_; }

  private:
    struct Reading {
        double seconds, temperature;
    };
    double target_;
    int fullPower_;
    double window_, minFall_;
    std::deque<Reading> atCeiling_;  // since the drive reached the ceiling, one window's worth
    bool outOfReach_ = false;
};

}  // namespace vrs::client
