#include "ReachTracker.h"

namespace vrs::client {

void ReachTracker::add(double seconds, double temperature, int powerPercent) {
    if (powerPercent < fullPower_ || temperature <= target_) {
        atCeiling_.clear();
        outOfReach_ = false;
        return;
    }
    atCeiling_.push_back({seconds, temperature});
    // Kept: the newest reading at least a window old, and every one after it.
    while (atCeiling_.size() > 1 && atCeiling_[1].seconds <= seconds - window_) atCeiling_.pop_front();
    const Reading& oldest = atCeiling_.front();
    outOfReach_ = seconds - oldest.seconds >= window_ && oldest.temperature - temperature < minFall_;
}

}  // namespace vrs::client
