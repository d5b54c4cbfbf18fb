// Sends vendor requests to a VirtualCamera the way the bus hands them over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "VirtualCamera.h"

namespace vrs::sim::test {

using Status = ControlReply::Status;
using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kOut = 0x40;
inline constexpr uint8_t kIn = 0xC0;

// Options differing from the defaults in what `set` changes.
template <typename Set>
CameraOptions optionsWith(Set set) {
    CameraOptions options;
    set(options);
    return options;
}

// Counts the camera's calls to wake the bus, so that a test waits for the camera to
// have something (a frame due, a rendering done) instead of sleeping. The camera
// must not outlive it.
class WakeLatch {
  public:
    explicit WakeLatch(VirtualCamera& camera) {
        camera.setWake([this] {
            {
                std::lock_guard lock(mutex_);
                ++wakes_;
            }
            changed_.notify_all();
        });
    }
    unsigned wakes() const {
        std::lock_guard lock(mutex_);
        return wakes_;
    }
    // Waits until more than `seen` wakes came; false when `limit` passed first.
    bool waitBeyond(unsigned seen, std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return wakes_ > seen; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    unsigned wakes_ = 0;
};

inline ControlReply sendOut(VirtualCamera& camera, uint8_t request, uint16_t value, uint16_t index,
                            const Bytes& payload = {}) {
    const SetupPacket setup{kOut, request, value, index, static_cast<uint16_t>(payload.size())};
    return camera.control(setup, payload);
}

inline ControlReply sendIn(VirtualCamera& camera, uint8_t request, uint16_t value, uint16_t index,
                           uint16_t length) {
    return camera.control(SetupPacket{kIn, request, value, index, length}, {});
}

}  // namespace vrs::sim::test
