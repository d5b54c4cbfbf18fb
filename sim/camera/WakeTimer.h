// Calls a function once a deadline has passed, from a thread of its own, so that
// a device can wake the bus later without ever blocking the bus's worker thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace vrs::sim {

class WakeTimer {
  public:
    using Clock = std::chrono::steady_clock;

    WakeTimer() = default;
    ~WakeTimer();  // joins; `run` is never called afterwards
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    // Waits for a call in progress to return.
    void setFunction(std::function<void()> run);
    // One deadline at a time; an earlier one replaces a later one.
    void wakeAt(Clock::time_point when);
    void cancel();

  private:
    void loop(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::condition_variable idle_;
    bool running_ = false;
    std::function<void()> run_;
    std::optional<Clock::time_point> deadline_;
    std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace vrs::sim
