/*
 * Sends trigger pulses to a set of camera sockets from a background thread and counts what each
 * pulse led to. The constructor starts the thread last, and stop(), also called by the destructor,
 * ends it. One mutex guards the counts for readers on other threads.
 */
#include "TriggerSource.h"

namespace vrs::sim {

TriggerSource::TriggerSource(std::vector<CameraSocket*> sockets, std::chrono::duration<double> period)
    : sockets_(std::move(sockets)),
      period_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(period)),
      tallies_(sockets_.size()) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

TriggerSource::~TriggerSource() {
    stop();
}

void TriggerSource::stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

unsigned TriggerSource::pulses() const {
    std::lock_guard lock(mutex_);
    return pulses_;
}

std::vector<TriggerSource::Tally> TriggerSource::tallies() const {
    std::lock_guard lock(mutex_);
    return tallies_;
}

void TriggerSource::run(std::stop_token stop) {
    // Pulses keep to the start's beat, whatever a pulse itself takes.
    const auto start = std::chrono::steady_clock::now();
    // Each deadline is counted from the start, so delays do not add up: with a 500 ms period,
    // pulse 3 is due at 1500 ms.
    for (unsigned k = 1;; ++k) {
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, stop, start + k * period_, [] { return false; });
        if (stop.stop_requested()) break;
        ++pulses_;
        for (size_t i = 0; i < sockets_.size(); ++i) {
            const bool began = sockets_[i]->plugged() && sockets_[i]->camera()->pulseTrigger();
            ++(began ? tallies_[i].began : tallies_[i].ignored);
        }
    }
}

}  // namespace vrs::sim
