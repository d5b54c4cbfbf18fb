#include "InterruptFlag.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

namespace vrs::cli {

// A lock taken inside a handler could deadlock with the thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

std::atomic<int> InterruptFlag::signal_{0};

InterruptFlag::InterruptFlag() {
    signal_.store(0);
    struct sigaction action {};
    action.sa_handler = &InterruptFlag::onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    sigaction(SIGPIPE, &action, &oldPipe_);

    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) == 0 && (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode))) {
        stopFd_ = eventfd(0, EFD_CLOEXEC);
        if (stopFd_ >= 0) {
            try {
                watcher_ = std::thread(&InterruptFlag::watchOutput, this);
            } catch (const std::system_error&) {
                // Without the watch the next line written still raises SIGPIPE.
            }
        }
    }
}

InterruptFlag::~InterruptFlag() {
    if (watcher_.joinable()) {
        const uint64_t one = 1;
        // An eventfd's counter this far from its limit always takes the write.
        [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
        watcher_.join();
    }
    if (stopFd_ >= 0) close(stopFd_);
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
}

void InterruptFlag::watchOutput() {
    // No events asked for: a pipe's writing end reports only POLLERR, once its
    // reader has closed it.
    pollfd fds[2] = {{STDOUT_FILENO, 0, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            onSignal(SIGPIPE);
            return;
        }
    }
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
    // Nobody reads any more: nothing to say, and nowhere to say it.
    if (signal == SIGPIPE) return Status::failure("", 128 + SIGPIPE);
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
