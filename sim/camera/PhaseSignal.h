// Which phases a camera has reached since it was powered on, for whoever waits for
// one from another thread (a test, a replug schedule). Reaching a phase never
// blocks: the camera marks it under its own lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "CameraPhase.h"

namespace vrs::sim {

class PhaseSignal {
  public:
    using Clock = std::chrono::steady_clock;

    void reach(CameraPhase phase);
    bool reached(CameraPhase phase) const;
    // True once the phase is reached; false when the deadline passes first.
    bool await(CameraPhase phase, Clock::time_point deadline) const;

  private:
    static unsigned bit(CameraPhase phase) { return 1u << static_cast<unsigned>(phase); }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    unsigned reached_ = 0;
};

}  // namespace vrs::sim
