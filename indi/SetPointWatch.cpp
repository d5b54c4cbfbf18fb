#include "SetPointWatch.h"

namespace vrs::indi {

bool SetPointWatch::update(double now, double temperature, double target, int power, int fullPower) {
    // Below full power the regulation still has room; at or past the set point there
    // is nothing to reach.
    if (power < fullPower || temperature <= target) {
        lowest_.reset();
        return false;
    }
    if (!lowest_ || temperature < *lowest_ - kStepCelsius) {
        lowest_ = temperature;
        since_ = now;
        return false;
    }
    return now - since_ >= kSettleSeconds;
}

}  // namespace vrs::indi
