// A trigger line wired to the trigger inputs of cameras: a pulse every period, from
// a thread of its own, the first one a period after the start. Each pulse reaches
// every camera plugged in at that moment (as last plugged, after a replug); a camera
// whose exposure is armed begins it, any other ignores the pulse. What each camera
// made of the pulses is tallied for the launcher's report.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "CameraSocket.h"

namespace vrs::sim {

class TriggerSource {
  public:
    struct Tally {
        unsigned began = 0;    // pulses that began an armed exposure
        unsigned ignored = 0;  // pulses that found nothing armed, or the camera away
    };

    TriggerSource(std::vector<CameraSocket*> sockets, std::chrono::duration<double> period);
    ~TriggerSource();  // stops; no pulse is sent afterwards
    TriggerSource(const TriggerSource&) = delete;
    TriggerSource& operator=(const TriggerSource&) = delete;

    void stop();
    unsigned pulses() const;
    // Per socket, in the order given.
    std::vector<Tally> tallies() const;

  private:
    void run(std::stop_token stop);

    const std::vector<CameraSocket*> sockets_;
    const std::chrono::steady_clock::duration period_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    unsigned pulses_ = 0;
    std::vector<Tally> tallies_;
    std::jthread thread_;  // last: joined before the members it uses go
};

}  // namespace vrs::sim
