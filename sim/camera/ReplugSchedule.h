// Unplugs a camera and plugs it back, step after step, on a thread of its own: each
// step waits a number of seconds (from the start, or from the camera's last return)
// or for the camera to reach a phase, unplugs it, and plugs it back after it has
// been away a number of seconds, or once release() is called.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CameraPhase.h"
#include "CameraSocket.h"

namespace vrs::sim {

struct ReplugStep {
    std::optional<double> afterSeconds;  // or, when empty, `phase`
    CameraPhase phase = CameraPhase::Open;
    std::optional<double> awaySeconds;  // empty: away until released

    // "AFTER:AWAY": AFTER seconds or a phase name (CameraPhase.h), AWAY seconds or
    // "release"; seconds from 0 to 86400.
    static std::optional<ReplugStep> parse(std::string_view text);
};

class ReplugSchedule {
  public:
    // Told of every unplug and return, from the schedule's thread.
    using Report = std::function<void(const std::string&)>;

    ReplugSchedule(CameraSocket& socket, std::vector<ReplugStep> steps, Report report = {});
    ~ReplugSchedule();  // stops where it is: a camera that is away stays away
    ReplugSchedule(const ReplugSchedule&) = delete;
    ReplugSchedule& operator=(const ReplugSchedule&) = delete;

    // Brings back a camera away until released, now or when it next leaves.
    // Async-signal-safe.
    void release() { ++releases_; }
    bool finished() const { return finished_; }

  private:
    void run(std::stop_token stop);
    // False when stopped first.
    bool pause(std::stop_token& stop, double seconds);
    bool awaitPhase(std::stop_token& stop, CameraPhase phase);
    bool awaitRelease(std::stop_token& stop, unsigned seen);

    CameraSocket& socket_;
    const std::vector<ReplugStep> steps_;
    const Report report_;
    std::atomic<unsigned> releases_{0};
    std::atomic<bool> finished_{false};
    std::jthread thread_;  // last: joined before the members it uses go
};

}  // namespace vrs::sim
