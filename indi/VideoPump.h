// A continuous capture and the thread that hands its frames on. The thread owns the
// waits in VRSGetImageData so the INDI event loop never blocks on the camera.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "VRSApi.h"

namespace vrs::indi {

class VideoPump {
  public:
    using FrameSink = std::function<void(const uint8_t* frame, size_t bytes)>;

    VideoPump() = default;
    VideoPump(const VideoPump&) = delete;
    VideoPump& operator=(const VideoPump&) = delete;
    ~VideoPump() {
        stop();
        if (thread_.joinable()) thread_.join();
    }

    // Starts a continuous capture of frames of frameBytes each; sink runs on the pump's thread.
    _VRSErrorCode start(int cameraId, size_t frameBytes, FrameSink sink);
    // Ends the capture; called from outside the sink, no sink call is running or will
    // run after it returns.
    void stop();
    bool running() const { return thread_.joinable() && !stopping_ && ended_ == VRS_OK; }
    // What ended the capture on its own (the camera gone, say): VRS_OK while it runs,
    // and after a stop. The thread has left its loop and ended the capture by then.
    _VRSErrorCode endedWith() const { return ended_; }

  private:
    void run();

    int cameraId_ = -1;
    FrameSink sink_;
    std::vector<uint8_t> frame_;
    std::atomic<bool> stopping_{false};
    std::atomic<_VRSErrorCode> ended_{VRS_OK};
    std::thread thread_;
};

}  // namespace vrs::indi
