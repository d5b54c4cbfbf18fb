#include "CaptureCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CameraHandle.h"
#include "CameraSelector.h"
#include "CameraSetup.h"
#include "FitsWriter.h"
#include "FramePaths.h"
#include "InterruptFlag.h"
#include "PreviewRenderer.h"
#include "PreviewWriter.h"
#include "ProgressBar.h"

namespace vrs::cli {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Beyond the exposure itself: readout and transfer of the largest frames over USB 2.
constexpr double kDownloadAllowanceSeconds = 60;

Status interrupted() {
    return Status::failure("interrupted", Status::kInterrupted);
}

// Polls until the frame is ready, the capture ends without one, or time runs out.
Status waitForFrame(int id, double exposureSeconds, ProgressBar& bar) {
    const auto start = Clock::now();
    for (;;) {
        if (InterruptFlag::raised()) return interrupted();
        _VRSBool ready = VRS_FALSE;
        if (const _VRSErrorCode rc = VRSImageReady(id, &ready); rc != VRS_OK)
            return Status::sdk("VRSImageReady", rc);
        if (ready == VRS_TRUE) return Status::success();

        const double elapsed = Seconds(Clock::now() - start).count();
        if (elapsed < exposureSeconds) {
            bar.show("exposing", elapsed / exposureSeconds);
        } else {
            // A capture that ended without a frame failed; VRSGetImageData names it.
            _VRSCameraState state = VRS_STATE_EXPOSING;
            if (VRSGetCameraState(id, &state) == VRS_OK && state != VRS_STATE_EXPOSING)
                return Status::success();
            if (elapsed > exposureSeconds + kDownloadAllowanceSeconds) {
                char text[96];
                std::snprintf(text, sizeof text, "VRSImageReady: no frame %.0f s after the exposure ended",
                              elapsed - exposureSeconds);
                return Status::failure(text);
            }
            bar.show("downloading", -1);
        }
        const double left = exposureSeconds - elapsed;
        const double pause = left > 0 ? std::clamp(left, 0.001, 0.05) : 0.01;
        std::this_thread::sleep_for(Seconds(pause));
    }
}

// As the camera wrapper does it: a short wait, then one more after a pause.
Status readFrame(int id, Frame& frame) {
    _VRSErrorCode rc = VRSGetImageData(id, frame.data.data(), long(frame.data.size()), 500);
    if (rc == VRS_ERROR_OPERATION_FAILED) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rc = VRSGetImageData(id, frame.data.data(), long(frame.data.size()), 500);
    }
    if (rc != VRS_OK) return Status::sdk("VRSGetImageData", rc);
    return Status::success();
}

std::optional<double> sensorTemperature(int id) {
    if (!CameraSetup::hasControl(id, VRS_TEMPERATURE)) return std::nullopt;
    _VRSConfigValue v{};
    if (VRSGetConfig(id, VRS_TEMPERATURE, &v, nullptr) != VRS_OK) return std::nullopt;
    return v.floatValue;
}

}  // namespace

Status CaptureCommand::run(const CaptureOptions& options) {
    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(options.camera, props); !st.ok()) return st;
    InterruptFlag interrupt;
    CameraHandle camera(props.cameraID);
    if (Status st = camera.open(); !st.ok()) return st;
    const int id = camera.id();

    AppliedSettings applied;
    if (Status st = CameraSetup::apply(id, options.image, applied); !st.ok()) return st;

    Frame frame;
    frame.width = applied.width;
    frame.height = applied.height;
    frame.format = applied.format;
    frame.data.resize(frame.byteCount());

    const bool rawColour =
        props.isColor == VRS_TRUE && (frame.format == VRS_RAW8 || frame.format == VRS_RAW16);
    FitsWriter::Keys keys;
    keys.exposureSeconds = applied.exposureSeconds;
    keys.instrument = std::string(props.modelName, strnlen(props.modelName, sizeof props.modelName));
    keys.bin = applied.bin;
    keys.pixelSizeUm = props.pixelSize;
    keys.gain = applied.gain;
    keys.offset = applied.offset;
    keys.startX = applied.startX;
    keys.startY = applied.startY;
    if (rawColour) keys.bayerPattern = FitsWriter::bayerName(props.bayerPattern);

    for (int i = 1; i <= options.count; ++i) {
        ProgressBar bar;
        keys.start = std::chrono::system_clock::now();
        if (const _VRSErrorCode rc = VRSStartExposure(id, VRS_TRUE); rc != VRS_OK)
            return Status::sdk("VRSStartExposure", rc);
        if (Status st = waitForFrame(id, applied.exposureSeconds, bar); !st.ok()) return st;
        if (Status st = readFrame(id, frame); !st.ok()) return st;
        // The single-frame capture ends by itself; stopping waits until it has, so
        // that the next start is not refused as still exposing.
        if (const _VRSErrorCode rc = VRSStopExposure(id); rc != VRS_OK)
            return Status::sdk("VRSStopExposure", rc);
        bar.clear();
        keys.sensorTemperature = sensorTemperature(id);

        const std::string fitsPath = FramePaths::numbered(options.out, i, options.count);
        std::string error;
        if (!FitsWriter::write(fitsPath, frame, keys, error)) return Status::failure(error);
        std::printf("wrote %s (%dx%d %s, %g s, bin %d)\n", fitsPath.c_str(), frame.width, frame.height,
                    ImageSettings::formatName(frame.format), applied.exposureSeconds, applied.bin);
        if (!options.preview.empty()) {
            const std::string pngPath = FramePaths::numbered(options.preview, i, options.count);
            const PreviewImage preview =
                PreviewRenderer::render(frame, rawColour ? props.bayerPattern : VRS_BAYER_MONO);
            if (!PreviewWriter::write(pngPath, preview, error)) return Status::failure(error);
            std::printf("wrote %s\n", pngPath.c_str());
        }
        std::fflush(stdout);
    }
    return Status::success();
}

}  // namespace vrs::cli
