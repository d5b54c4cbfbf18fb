#include "VideoPump.h"

namespace vrs::indi {

namespace {
// Short enough that stop() is prompt; a frame that takes longer is taken on a later round.
constexpr int kWaitMs = 250;
}  // namespace

_VRSErrorCode VideoPump::start(int cameraId, size_t frameBytes, FrameSink sink) {
    stop();
    if (thread_.joinable()) thread_.join();
    if (_VRSErrorCode rc = VRSStartExposure(cameraId, VRS_FALSE); rc != VRS_OK) return rc;
    cameraId_ = cameraId;
    sink_ = std::move(sink);
    frame_.assign(frameBytes, 0);
    stopping_ = false;
    ended_ = VRS_OK;
    thread_ = std::thread([this] { run(); });
    return VRS_OK;
}

void VideoPump::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    // The sink itself may end the stream (INDI's recorder does, at its last frame); the
    // thread then ends the capture on its way out and is joined by the next start or stop.
    if (std::this_thread::get_id() == thread_.get_id()) return;
    thread_.join();
}

void VideoPump::run() {
    while (!stopping_) {
        const _VRSErrorCode rc = VRSGetImageData(cameraId_, frame_.data(), long(frame_.size()), kWaitMs);
        if (rc == VRS_OK) {
            sink_(frame_.data(), frame_.size());
        } else if (rc != VRS_ERROR_OPERATION_FAILED) {
            // No frame within the wait is an operation failure and the next round may
            // bring one; anything else (the camera gone, closed, a buffer that no longer
            // fits) answers at once, every round: waiting on would only spin.
            ended_ = rc;
            break;
        }
    }
    VRSStopExposure(cameraId_);
}

}  // namespace vrs::indi
