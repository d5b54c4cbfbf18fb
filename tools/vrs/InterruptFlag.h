// Turns Ctrl-C into a flag that capture loops poll, so that they stop cleanly: the
// camera is closed and no partial file is left. The previous handler is restored
// on destruction.
#pragma once

#include <signal.h>

#include <atomic>

namespace vrs::cli {

class InterruptFlag {
  public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

    static bool raised() { return flag_.load(); }

  private:
    static void onSignal(int);
    static std::atomic<bool> flag_;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace vrs::cli
