#include "SettleTracker.h"

#include <algorithm>
#include <cmath>

namespace vrs::cli {

void SettleTracker::add(double seconds, double temperature) {
    if (!started_) {
        started_ = true;
        fromAbove_ = temperature >= target_;
    }
    overshoot_ = std::max(overshoot_, fromAbove_ ? target_ - temperature : temperature - target_);
    if (std::fabs(temperature - target_) <= band_) {
        if (entered_ < 0) entered_ = seconds;
    } else {
        entered_ = -1;
    }
    // Once settled it stays so: the wait it ends is over.
    if (entered_ >= 0 && seconds - entered_ >= hold_) settled_ = true;
}

}  // namespace vrs::cli
