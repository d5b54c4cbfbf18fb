#include "InterruptFlag.h"

namespace vrs::cli {

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

std::atomic<bool> InterruptFlag::flag_{false};

InterruptFlag::InterruptFlag() {
    flag_.store(false);
    struct sigaction action {};
    action.sa_handler = &InterruptFlag::onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
}

InterruptFlag::~InterruptFlag() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

void InterruptFlag::onSignal(int) {
    flag_.store(true);
}

}  // namespace vrs::cli
