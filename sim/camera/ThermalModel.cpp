/*
 * Moves the temperature forward lazily, whenever the drive changes or a reading is asked for, so
 * no timer is needed.
 */
#include "ThermalModel.h"

#include <algorithm>
#include <cmath>

namespace vrs::sim {
namespace {

double PowerOf(uint8_t duty) {
    const double d = duty / 255.0;
    return d * d;
}

}  // namespace

ThermalModel::ThermalModel(Parameters parameters) : p_(parameters), temperature_(parameters.ambient) {}

void ThermalModel::advance(double now) {
    // The first call only sets the clock's origin.
    if (!started_) {
        started_ = true;
        time_ = now;
        return;
    }
    const double dt = std::max(0.0, now - time_) * p_.speed;
    time_ = std::max(time_, now);
    const double target = equilibrium();
    // This is the exact solution for a constant drive, so the result does not depend on how often
    // it is called.
    temperature_ = target + (temperature_ - target) * std::exp(-dt / p_.timeConstant);
}

void ThermalModel::setDrive(double now, uint8_t coolerDuty, uint8_t fanDuty, uint8_t heaterDuty) {
    // The time up to now belongs to the old drive and must be settled before the powers change.
    advance(now);
    coolerPower_ = PowerOf(coolerDuty);
    heaterPower_ = PowerOf(heaterDuty);
    fanOn_ = fanDuty != 0;
}

double ThermalModel::temperature(double now) {
    advance(now);
    return temperature_;
}

double ThermalModel::equilibrium() const {
    const double cooling = p_.maxCooling * coolerPower_ * (fanOn_ ? 1.0 : p_.fanOffShare);
    return p_.ambient - cooling + p_.heaterWarming * heaterPower_;
}

}  // namespace vrs::sim
