/*
 * Signal handlers store the first signal's number in one static atomic that loops poll; since all
 * instances share it, constructing another object clears it.
 */
#include "InterruptFlag.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vrs::cli {

// A lock taken inside a handler could deadlock with the thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

std::atomic<int> InterruptFlag::signal_{0};

InterruptFlag::InterruptFlag() {
    signal_.store(0);
    struct sigaction action {};
    // sa_flags stays zero: without SA_RESTART, a blocking call may return EINTR.
    action.sa_handler = &InterruptFlag::onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
}

InterruptFlag::~InterruptFlag() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

void InterruptFlag::onSignal(int signal) {
    // The first signal decides the exit status.
    int none = 0;
    // Stores only while the flag is 0, so a SIGTERM after a SIGINT changes nothing.
    signal_.compare_exchange_strong(none, signal);
}

Status InterruptFlag::status() {
    const int signal = signal_.load();
    if (signal == SIGTERM) return Status::failure("terminated", 128 + SIGTERM);
    return Status::failure("interrupted", Status::kInterrupted);
}

void InterruptFlag::sleepFor(double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(std::max(seconds, 0.0)));
    while (!raised()) {
        const auto now = Clock::now();
        if (now >= end) return;
        // Slices of at most 50 ms bound the wait after a signal: 0.12 s becomes about 50, 50 and
        // 20 ms.
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
}

}  // namespace vrs::cli
