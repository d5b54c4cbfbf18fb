#include "WakeTimer.h"

namespace vrs::sim {

WakeTimer::~WakeTimer() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void WakeTimer::setFunction(std::function<void()> run) {
    std::unique_lock lock(mutex_);
    // A call in progress finishes first, so that what it uses may go once this returns
    // (unless the call itself replaces the function).
    if (std::this_thread::get_id() != thread_.get_id()) idle_.wait(lock, [this] { return !running_; });
    run_ = std::move(run);
}

void WakeTimer::wakeAt(Clock::time_point when) {
    {
        std::lock_guard lock(mutex_);
        if (deadline_ && *deadline_ <= when) return;
        deadline_ = when;
        // Started on first use: most cameras in a test never stream.
        if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
    }
    changed_.notify_one();
}

void WakeTimer::cancel() {
    std::lock_guard lock(mutex_);
    deadline_.reset();
}

void WakeTimer::loop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!deadline_) {
            changed_.wait(lock, stop, [this] { return deadline_.has_value(); });
            continue;
        }
        const auto when = *deadline_;
        if (Clock::now() < when) {
            changed_.wait_until(lock, stop, when, [this, when] { return deadline_ != when; });
            continue;
        }
        deadline_.reset();
        auto run = run_;
        running_ = true;
        lock.unlock();
        if (run) run();
        lock.lock();
        running_ = false;
        idle_.notify_all();
    }
}

}  // namespace vrs::sim
