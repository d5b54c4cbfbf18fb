/*
 * Runs a timed continuous capture and reports its rate, with the frames optionally going to a SER
 * file. Everything that can be refused cheaply is checked before the camera is opened, and the SER
 * file is opened only once the applied settings are known. One loop then waits for frames in short
 * slices until the time is up, a signal arrives, a write fails or the camera disappears. The order
 * after the loop matters: read the dropped count, stop the exposure, finish the file, and only
 * then judge the result.
 */
#include "VideoCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "CameraHandle.h"
#include "CameraSelector.h"
#include "CameraSetup.h"
#include "Frame.h"
#include "ImageFormatNames.h"
#include "InterruptFlag.h"
#include "NumberText.h"
#include "ProgressBar.h"
#include "SerWriter.h"

namespace vrs::cli {

namespace {

// The longest a single wait for a frame lasts: a signal or the end of the run is
// noticed this soon even inside an exposure of hours.
constexpr int kWaitSliceMs = 200;

}  // namespace

Status VideoCommand::run(const VideoOptions& options) {
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;

    // A path that cannot be written is refused before any camera is touched.
    if (!options.out.empty()) {
        std::string error;
        if (!SerWriter::check(options.out, options.replace, error)) return Status::failure(error);
    }
    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(options.camera, props); !st.ok()) return st;
    // Declared ahead of the camera handle, so it is destroyed after it.
    InterruptFlag interrupt;
    CameraHandle camera(props);
    if (Status st = camera.open(); !st.ok()) return st;
    const int id = camera.id();

    AppliedSettings applied;
    if (Status st = CameraSetup::apply(id, props, options.image, applied); !st.ok())
        return camera.unlessGone(st);
    // The casts make the whole product size_t; a large frame could overflow int.
    const size_t frameBytes =
        size_t(applied.width) * size_t(applied.height) * Frame::bytesPerPixel(applied.format);
    // A single buffer serves the whole run: each frame is counted and, if recording, added to the
    // file before the next wait overwrites it.
    std::vector<uint8_t> buffer(frameBytes);
    // Without a frame for this long, a frame counts as missed.
    const double missAfter = applied.exposureSeconds * 2 + 1;

    std::unique_ptr<SerWriter> ser;
    if (!options.out.empty()) {
        ser = std::make_unique<SerWriter>(options.out, options.replace);
        SerWriter::Format f;
        f.width = applied.width;
        f.height = applied.height;
        f.format = applied.format;
        // The layout of the frames as delivered: flips and binning to grey change it.
        f.bayer = VRS_BAYER_MONO;
        // A failed call may have altered f.bayer, so mono is set again.
        if (props.isColor == VRS_TRUE && VRSGetImageBayerPattern(id, &f.bayer) != VRS_OK) f.bayer = VRS_BAYER_MONO;
        f.instrument = std::string(props.modelName, strnlen(props.modelName, sizeof props.modelName));
        f.observer = options.observer;
        f.telescope = options.telescope;
        f.start = std::chrono::system_clock::now();
        std::string error;
        if (!ser->open(f, error)) return Status::failure(error);
    }

    std::printf("recording %s s of %dx%d %s, bin %d, %s s exposures from camera %d (%s)%s%s\n",
                NumberText::format(options.seconds).c_str(), applied.width, applied.height,
                client::ImageFormatNames::formatName(applied.format), applied.bin,
                NumberText::format(applied.exposureSeconds).c_str(), id, props.modelName, ser ? " to " : "",
                ser ? options.out.c_str() : "");
    // Output to a pipe is buffered; without the flush this line could appear only after the
    // capture.
    std::fflush(stdout);

    if (const _VRSErrorCode rc = VRSStartExposure(id, VRS_FALSE); rc != VRS_OK)
        return camera.unlessGone(Status::sdk("VRSStartExposure", rc));
    ProgressBar bar;
    // Durations use the steady clock, which setting the system time does not disturb. Only the
    // file's timestamps use the system clock.
    const auto start = Clock::now();
    // Starting at `start` gives the first frame the same allowance as later ones.
    auto lastFrame = start;
    long frames = 0;
    long missed = 0;
    _VRSErrorCode lastError = VRS_OK;
    double elapsed = 0;
    Status failure = Status::success();
    bool gone = false;
    while (elapsed < options.seconds && !InterruptFlag::raised()) {
        const double left = options.seconds - elapsed;
        // With 0.05 s left the wait is 51 ms, with 3 s left it is cut to 200. The added
        // millisecond keeps a last fraction from becoming a wait of zero.
        const int waitMs = std::clamp(int(left * 1000) + 1, 1, kWaitSliceMs);
        const _VRSErrorCode rc = VRSGetImageData(id, buffer.data(), long(buffer.size()), waitMs);
        const auto now = Clock::now();
        if (rc == VRS_OK) {
            ++frames;
            lastFrame = now;
            std::string error;
            // A failed write only leaves the loop; the exposure is still stopped before the
            // failure is returned.
            if (ser && !ser->add(buffer.data(), std::chrono::system_clock::now(), error)) {
                failure = Status::failure(error);
                break;
            }
        } else if (rc == VRS_ERROR_NOT_CONNECTED || rc == VRS_ERROR_INVALID_ID) {
            gone = true;
            // Most failed waits just mean the slice was shorter than the exposure, so they count
            // only after missAfter. Restarting lastFrame makes a long silence count repeatedly: at
            // 1 s exposures missAfter is 3 s, and 10 s without a frame count as three misses.
            break;
        } else if (Seconds(now - lastFrame).count() > missAfter) {
            ++missed;
            lastError = rc;
            lastFrame = now;
        }
        elapsed = Seconds(now - start).count();
        bar.show("video", elapsed / options.seconds);
    }
    // A camera that is gone gets no further SDK calls here, neither for the dropped count nor to
    // stop.
    if (gone) {
        bar.clear();
        // What was recorded stays a complete file; the recording ends with the camera.
        if (ser) {
            std::string error;
            if (!ser->finish(error)) return Status::failure(error);
            std::printf("wrote %s (%ld frames)\n", options.out.c_str(), ser->frames());
            std::fflush(stdout);
        }
        return camera.leftTheBus();
    }
    // The count is reset when the capture ends, so it is read first.
    int dropped = 0;
    const _VRSErrorCode droppedRc = VRSGetDroppedImagesCount(id, &dropped);
    // A failure to stop is reported ahead of a failed write.
    if (const _VRSErrorCode rc = VRSStopExposure(id); rc != VRS_OK) return Status::sdk("VRSStopExposure", rc);
    bar.clear();
    if (!failure.ok()) return failure;
    // An interrupted recording keeps the frames it has: they are complete.
    if (ser) {
        std::string error;
        if (!ser->finish(error)) return Status::failure(error);
    }
    // An interrupted run reports what it wrote but no rates, and takes its exit code from
    // InterruptFlag.
    if (InterruptFlag::raised()) {
        if (ser) std::printf("wrote %s (%ld frames)\n", options.out.c_str(), ser->frames());
        std::fflush(stdout);
        return InterruptFlag::status();
    }
    // Checked only now, so that a count that cannot be read does not cost the user the recording,
    // which is already finished.
    if (droppedRc != VRS_OK) return Status::sdk("VRSGetDroppedImagesCount", droppedRc);
    if (frames == 0) {
        // No error was noted because no wait lasted past missAfter: a 10 s run with 60 s exposures
        // ends well before its 121 s.
        if (lastError == VRS_OK)
            return Status::failure("no frame arrived within " + NumberText::format(options.seconds) +
                                   " s (the exposure is " + NumberText::format(applied.exposureSeconds) +
                                   " s)");
        return Status::failure(std::string("no frame arrived from camera ") + std::to_string(id) + ": " +
                               VRSGetErrorString(lastError));
    }

    // At least one frame arrived, so the loop has set `elapsed`. It is the time actually spent,
    // which can run slightly past the time asked for.
    const double fps = double(frames) / elapsed;
    std::printf("%ld frames in %.2f s: %.2f frames per second\n", frames, elapsed, fps);
    std::printf("dropped frames: %d", dropped);
    if (missed) std::printf(" (and %ld waits without a frame)", missed);
    std::printf("\nthroughput: %.2f MB/s (%dx%d %s, bin %d, %zu bytes a frame)\n",
                double(frames) * double(frameBytes) / elapsed / 1e6, applied.width, applied.height,
                client::ImageFormatNames::formatName(applied.format), applied.bin, frameBytes);
    if (ser) std::printf("wrote %s (%ld frames)\n", options.out.c_str(), ser->frames());
    std::fflush(stdout);
    return Status::success();
}

}  // namespace vrs::cli
