// Turns Ctrl-C and SIGTERM into a flag that capture loops poll, so that they stop
// cleanly: the camera is closed, a file being written is finished or removed, and
// the program exits with 128 + the signal's number, as a shell expects. The
// previous handlers are restored on destruction.
#pragma once

#include <signal.h>

#include <atomic>

#include "Status.h"

namespace vrs::cli {

class InterruptFlag {
  public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

    static bool raised() { return signal_.load() != 0; }
    // "interrupted" (exit 130) or "terminated" (exit 143).
    static Status status();
    // Sleeps up to `seconds`, returning early once a signal came.
    static void sleepFor(double seconds);

  private:
    static void onSignal(int signal);
    static std::atomic<int> signal_;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace vrs::cli
