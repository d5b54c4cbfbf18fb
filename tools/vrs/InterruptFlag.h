// Turns Ctrl-C and SIGTERM into a flag that capture loops poll, so that they stop
// cleanly: the camera is closed, a file being written is finished or removed, and
// the program exits with 128 + the signal's number, as a shell expects. The
// previous handlers are restored on destruction.
//
// A standard output that is a pipe whose reader has gone (`vrs cool 0 | head -3`)
// raises the flag too, as SIGPIPE would, at once rather than at the next line
// written, and whether or not SIGPIPE came ignored from the parent; the command
// then ends without a word, with 128 + SIGPIPE.
#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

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
    // Until the reader of the output pipe goes or `stopFd_` is written.
    void watchOutput();
    static std::atomic<int> signal_;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldPipe_ {};
    int stopFd_ = -1;  // an eventfd that ends the watch
    std::thread watcher_;
};

}  // namespace vrs::cli
