#include "VideoCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "CameraHandle.h"
#include "CameraSelector.h"
#include "CameraSetup.h"
#include "Frame.h"
#include "InterruptFlag.h"
#include "ProgressBar.h"

namespace vrs::cli {

Status VideoCommand::run(const VideoOptions& options) {
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;

    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(options.camera, props); !st.ok()) return st;
    InterruptFlag interrupt;
    CameraHandle camera(props.cameraID);
    if (Status st = camera.open(); !st.ok()) return st;
    const int id = camera.id();

    AppliedSettings applied;
    if (Status st = CameraSetup::apply(id, options.image, applied); !st.ok()) return st;
    const size_t frameBytes =
        size_t(applied.width) * size_t(applied.height) * Frame::bytesPerPixel(applied.format);
    std::vector<uint8_t> buffer(frameBytes);
    // Long enough for one exposure and its transfer, short enough to notice the end.
    const int waitMs = int(std::clamp(applied.exposureSeconds * 2000 + 1000, 1000.0, 600000.0));

    if (const _VRSErrorCode rc = VRSStartExposure(id, VRS_FALSE); rc != VRS_OK)
        return Status::sdk("VRSStartExposure", rc);
    ProgressBar bar;
    const auto start = Clock::now();
    long frames = 0;
    long missed = 0;
    _VRSErrorCode lastError = VRS_OK;
    double elapsed = 0;
    while (elapsed < options.seconds && !InterruptFlag::raised()) {
        const _VRSErrorCode rc = VRSGetImageData(id, buffer.data(), long(buffer.size()), waitMs);
        if (rc == VRS_OK) {
            ++frames;
        } else {
            ++missed;
            lastError = rc;
        }
        elapsed = Seconds(Clock::now() - start).count();
        bar.show("video", elapsed / options.seconds);
    }
    // The count is reset when the capture ends, so it is read first.
    int dropped = 0;
    const _VRSErrorCode droppedRc = VRSGetDroppedImagesCount(id, &dropped);
    if (const _VRSErrorCode rc = VRSStopExposure(id); rc != VRS_OK) return Status::sdk("VRSStopExposure", rc);
    bar.clear();
    if (InterruptFlag::raised()) return Status::failure("interrupted", Status::kInterrupted);
    if (droppedRc != VRS_OK) return Status::sdk("VRSGetDroppedImagesCount", droppedRc);
    if (frames == 0) return Status::sdk("VRSGetImageData", lastError);

    const double fps = double(frames) / elapsed;
    std::printf("%ld frames in %.2f s: %.2f frames per second\n", frames, elapsed, fps);
    std::printf("dropped frames: %d", dropped);
    if (missed) std::printf(" (and %ld waits without a frame)", missed);
    std::printf("\nthroughput: %.2f MB/s (%dx%d %s, bin %d, %zu bytes a frame)\n",
                double(frames) * double(frameBytes) / elapsed / 1e6, applied.width, applied.height,
                ImageSettings::formatName(applied.format), applied.bin, frameBytes);
    std::fflush(stdout);
    return Status::success();
}

}  // namespace vrs::cli
