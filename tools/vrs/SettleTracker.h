// Follows a regulated temperature towards its target: when it entered the band
// around the target for the last time, whether it has held there long enough to
// count as settled, and how far it went past the target on the way.
#pragma once

namespace vrs::cli {

class SettleTracker {
  public:
    SettleTracker(double target, double band, double holdSeconds)
        : target_(target), band_(band), hold_(holdSeconds) {}

    // One reading, `seconds` after the regulation began.
    void add(double seconds, double temperature);

    bool settled() const { return settled_; }
    // When the temperature entered the band it has stayed in; negative while outside.
    double settledAfter() const { return entered_; }
    // Degrees beyond the target, on the far side from where the temperature began.
    double overshoot() const { return overshoot_; }

  private:
    double target_, band_, hold_;
    bool started_ = false;
    bool fromAbove_ = true;
    double entered_ = -1;
    double overshoot_ = 0;
    bool settled_ = false;
};

}  // namespace vrs::cli
