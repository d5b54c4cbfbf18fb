/*
 * Records reached phases as bits that are set under the mutex and stay set, so a wait that begins
 * after the phase was reached returns at once.
 */
#include "PhaseSignal.h"

namespace vrs::sim {

void PhaseSignal::reach(CameraPhase phase) {
    {
        std::lock_guard lock(mutex_);
        if (reached_ & bit(phase)) return;
        reached_ |= bit(phase);
    }
    changed_.notify_all();
}

bool PhaseSignal::reached(CameraPhase phase) const {
    std::lock_guard lock(mutex_);
    return (reached_ & bit(phase)) != 0;
}

bool PhaseSignal::await(CameraPhase phase, Clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return (reached_ & bit(phase)) != 0; });
}

}  // namespace vrs::sim
