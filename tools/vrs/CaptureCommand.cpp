#include "CaptureCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CameraHandle.h"
#include "CameraSelector.h"
#include "CameraSetup.h"
#include "FitsWriter.h"
#include "FramePaths.h"
#include "ImageFormatNames.h"
#include "InterruptFlag.h"
#include "NumberText.h"
#include "PreviewRenderer.h"
#include "PreviewWriter.h"
#include "ProgressBar.h"

namespace vrs::cli {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// What a frame's readout takes at the link's usual rate; the camera's own figure
// stays inside the SDK, so this is the estimate the messages give.
double readoutSeconds(const Frame& frame, bool usb3) {
    const double bytesPerSecond = usb3 ? 320e6 : 40e6;
    return double(frame.byteCount()) / bytesPerSecond;
}

// Beyond exposure and readout: the SDK's own attempts at a frame that came late or
// damaged, each a new exposure, and a host too busy to serve the camera at once.
constexpr double kLateFrameAllowanceSeconds = 60;

struct FrameTiming {
    double exposureSeconds = 0;
    double readoutSeconds = 0;
    Clock::time_point start;
    // The exposure begins when the camera's trigger input fires, at no time known
    // here: the frame is waited for until it comes or the run is interrupted.
    bool triggered = false;
};

Status noFrame(const FrameTiming& timing, const char* why) {
    char text[192];
    std::snprintf(
        text, sizeof text, "no frame arrived within %s s (exposure %s s, readout about %s s): %s",
        NumberText::format(std::round(Seconds(Clock::now() - timing.start).count() * 10) / 10).c_str(),
        NumberText::format(timing.exposureSeconds).c_str(),
        NumberText::format(std::max(0.1, std::round(timing.readoutSeconds * 10) / 10)).c_str(), why);
    return Status::failure(text);
}

// Polls until the frame is ready, the capture ends without one, or time runs out.
Status waitForFrame(int id, const FrameTiming& timing, const std::string& label, ProgressBar& bar) {
    const double exposureSeconds = timing.exposureSeconds;
    for (;;) {
        if (InterruptFlag::raised()) return InterruptFlag::status();
        _VRSBool ready = VRS_FALSE;
        if (const _VRSErrorCode rc = VRSImageReady(id, &ready); rc != VRS_OK)
            return Status::sdk("VRSImageReady", rc);
        if (ready == VRS_TRUE) return Status::success();

        const double elapsed = Seconds(Clock::now() - timing.start).count();
        if (timing.triggered) {
            bar.show(label + "waiting for the trigger", -1);
            std::this_thread::sleep_for(Seconds(0.01));
            continue;
        }
        if (elapsed < exposureSeconds) {
            bar.show(label + "exposing", elapsed / exposureSeconds);
        } else {
            // A capture that ended without a frame failed; reading the frame says so.
            _VRSCameraState state = VRS_STATE_EXPOSING;
            if (VRSGetCameraState(id, &state) == VRS_OK && state != VRS_STATE_EXPOSING)
                return Status::success();
            if (elapsed > exposureSeconds + timing.readoutSeconds + kLateFrameAllowanceSeconds)
                return noFrame(timing, "the camera still exposes");
            bar.show(label + "downloading", -1);
        }
        const double left = exposureSeconds - elapsed;
        const double pause = left > 0 ? std::clamp(left, 0.001, 0.05) : 0.01;
        std::this_thread::sleep_for(Seconds(pause));
    }
}

// The frame is ready, or the capture has ended: a frame published as it ended is
// still taken, so the wait is one readout long, never a fixed guess.
Status readFrame(int id, Frame& frame, const FrameTiming& timing) {
    const int waitMs = int(std::clamp(timing.readoutSeconds * 1000 + 500, 500.0, 60000.0));
    const _VRSErrorCode rc = VRSGetImageData(id, frame.data.data(), long(frame.data.size()), waitMs);
    if (InterruptFlag::raised()) return InterruptFlag::status();
    if (rc == VRS_OK) return Status::success();
    if (rc != VRS_ERROR_OPERATION_FAILED) return Status::sdk("VRSGetImageData", rc);
    return noFrame(timing, "the camera did not send it whole (VRS_LOG=warning shows what arrived)");
}

std::optional<double> doubleControl(int id, _VRSConfig control) {
    if (!CameraSetup::hasControl(id, control)) return std::nullopt;
    _VRSConfigValue v{};
    if (VRSGetConfig(id, control, &v, nullptr) != VRS_OK) return std::nullopt;
    return v.floatValue;
}

// The set point, while the cooler regulates to it.
std::optional<double> setTemperature(int id) {
    if (!CameraSetup::hasControl(id, VRS_COOLER_ON)) return std::nullopt;
    _VRSConfigValue on{}, target{};
    if (VRSGetConfig(id, VRS_COOLER_ON, &on, nullptr) != VRS_OK || on.boolValue != VRS_TRUE)
        return std::nullopt;
    if (VRSGetConfig(id, VRS_TARGET_TEMP, &target, nullptr) != VRS_OK) return std::nullopt;
    return double(target.intValue);
}

// What this frame is taken with, read back as it starts: the gain the sensor runs at
// (which may be above the one asked for), its electrons per ADU, the offset, and the
// layout of the pixels as they will be delivered.
_VRSBayerPattern readFrameFacts(int id, bool rawColour, FitsWriter::Keys& keys) {
    if (int gain = 0; VRSGetEffectiveGain(id, &gain) == VRS_OK) keys.gain = gain;
    keys.electronsPerAdu = doubleControl(id, VRS_E_PER_ADU);
    _VRSConfigValue v{};
    if (CameraSetup::hasControl(id, VRS_OFFSET) && VRSGetConfig(id, VRS_OFFSET, &v, nullptr) == VRS_OK)
        keys.offset = long(v.intValue);
    keys.bayerPattern.reset();
    _VRSBayerPattern pattern = VRS_BAYER_MONO;
    if (rawColour && VRSGetImageBayerPattern(id, &pattern) == VRS_OK)
        if (const char* name = client::ImageFormatNames::bayerName(pattern)) keys.bayerPattern = name;
    return keys.bayerPattern ? pattern : VRS_BAYER_MONO;
}

}  // namespace

std::string CaptureCommand::lateStartWarning(int frame, double spacingSeconds, double intervalSeconds) {
    char spacing[32];
    std::snprintf(spacing, sizeof spacing, "%.1f", spacingSeconds);
    return "frame " + std::to_string(frame) + " starts " + spacing + " s after frame " +
           std::to_string(frame - 1) + ", not the " + NumberText::format(intervalSeconds) +
           " s --interval asks: an exposure and its download take longer; later frames follow as they can";
}

namespace {

std::optional<std::string> serialOf(const _VRSCameraProperties& props) {
    const std::string serial(props.serialNumber, strnlen(props.serialNumber, sizeof props.serialNumber));
    if (serial.empty()) return std::nullopt;
    return serial;
}

// Trigger mode on: each exposure is then armed by its start and begun by the
// camera's trigger input.
Status armTrigger(int id, const _VRSCameraProperties& props) {
    _VRSBool supported = VRS_FALSE;
    if (const _VRSErrorCode rc = VRSGetIsSupportTrigger(id, &supported); rc != VRS_OK)
        return Status::sdk("VRSGetIsSupportTrigger", rc);
    if (supported != VRS_TRUE)
        return Status::failure("camera " + std::to_string(id) + " (" + props.modelName +
                               ") has no trigger input: --trigger");
    if (const _VRSErrorCode rc = VRSSetTrgModeEnable(id, VRS_TRUE); rc != VRS_OK)
        return Status::sdk("VRSSetTrgModeEnable", rc);
    return Status::success();
}

// Every name a run will write, checked before the camera is touched: a wrong path
// must not cost an exposure.
Status checkOutputs(const CaptureOptions& options) {
    for (int i = 1; i <= options.count; ++i) {
        const std::string fits = FramePaths::numbered(options.out, i, options.count);
        std::string error;
        if (!OutputFile::check(fits, options.replace, error)) return Status::failure(error);
        if (options.preview.empty()) continue;
        const std::string png = FramePaths::numbered(options.preview, i, options.count);
        if (png == fits && !FramePaths::writesThrough(fits))
            return Status::failure("--out and --preview both name " + fits, Status::kUsage);
        if (!OutputFile::check(png, options.replace, error)) return Status::failure(error);
    }
    return Status::success();
}

}  // namespace

Status CaptureCommand::run(const CaptureOptions& options) {
    if (Status st = checkOutputs(options); !st.ok()) return st;
    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(options.camera, props); !st.ok()) return st;
    InterruptFlag interrupt;
    CameraHandle camera(props);
    if (Status st = camera.open(); !st.ok()) return st;
    const int id = camera.id();

    AppliedSettings applied;
    if (Status st = CameraSetup::apply(id, props, options.image, applied); !st.ok())
        return camera.unlessGone(st);

    if (options.trigger)
        if (Status st = armTrigger(id, props); !st.ok()) return st;

    if (options.coolTarget) {
        double target = *options.coolTarget;
        if (Status st = CameraSetup::regulate(id, props, "--cool", options.image.clamp, target); !st.ok())
            return st;
    }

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
    keys.imageType = FitsWriter::imageTypeOf(options.frameKind).value_or("Light Frame");
    keys.bin = applied.bin;
    keys.pixelSizeUm = props.pixelSize;
    keys.gain = applied.gain;
    keys.offset = applied.offset;
    keys.startX = applied.startX;
    keys.startY = applied.startY;
    keys.userKeys = options.keys;
    keys.cameraSerial = serialOf(props);
    keys.readMode = applied.modeName;
    keys.flip = applied.flip;

    std::printf("capturing %d frame%s of %dx%d %s, bin %d, %s s from camera %d (%s)\n", options.count,
                options.count == 1 ? "" : "s", frame.width, frame.height,
                client::ImageFormatNames::formatName(frame.format), applied.bin,
                NumberText::format(applied.exposureSeconds).c_str(), id, keys.instrument.c_str());
    std::fflush(stdout);

    // Each exposure starts `intervalSeconds` after the previous one was due, counted
    // from the first one's start, so that a slow frame does not delay the rest.
    Clock::time_point firstStart, previousStart;
    bool warnedLate = false;
    for (int i = 1; i <= options.count; ++i) {
        if (i > 1 && options.intervalSeconds > 0) {
            const auto due = firstStart + std::chrono::duration_cast<Clock::duration>(
                                              Seconds(options.intervalSeconds * (i - 1)));
            const double wait = Seconds(due - Clock::now()).count();
            if (wait < 0 && !warnedLate) {
                warnedLate = true;
                CameraSetup::warn(lateStartWarning(i, Seconds(Clock::now() - previousStart).count(),
                                                   options.intervalSeconds));
            }
            InterruptFlag::sleepFor(wait);
        }
        if (InterruptFlag::raised()) return InterruptFlag::status();
        const std::string label =
            options.count > 1 ? "frame " + std::to_string(i) + "/" + std::to_string(options.count) + " " : "";
        ProgressBar bar(applied.exposureSeconds);
        // Taken as the exposure starts: the sensor warms while it reads out.
        keys.sensorTemperature = doubleControl(id, VRS_TEMPERATURE);
        keys.setTemperature = setTemperature(id);
        const _VRSBayerPattern pattern = readFrameFacts(id, rawColour, keys);
        keys.start = std::chrono::system_clock::now();
        previousStart = Clock::now();
        if (i == 1) firstStart = previousStart;
        const FrameTiming timing{applied.exposureSeconds, readoutSeconds(frame, props.isUSB3 == VRS_TRUE),
                                 Clock::now(), options.trigger};
        if (const _VRSErrorCode rc = VRSStartExposure(id, VRS_TRUE); rc != VRS_OK)
            return camera.unlessGone(Status::sdk("VRSStartExposure", rc));
        if (options.trigger) {
            std::fprintf(stderr, "vrs: camera %d: %swaiting for the trigger (Ctrl-C gives up)\n", id,
                         label.c_str());
            std::fflush(stderr);
        }
        bar.show(label + "exposing", 0);  // a run that is not on a terminal says each frame's start
        // The frames written so far are complete files; a camera that leaves ends the series.
        if (Status st = waitForFrame(id, timing, label, bar); !st.ok()) return camera.unlessGone(st);
        if (Status st = readFrame(id, frame, timing); !st.ok()) return camera.unlessGone(st);
        // The single-frame capture ends by itself; stopping waits until it has, so
        // that the next start is not refused as still exposing.
        if (const _VRSErrorCode rc = VRSStopExposure(id); rc != VRS_OK)
            return camera.unlessGone(Status::sdk("VRSStopExposure", rc));
        bar.clear();

        // A signal from here on is answered once the files are complete.
        const std::string fitsPath = FramePaths::numbered(options.out, i, options.count);
        std::string error;
        if (!FitsWriter::write(fitsPath, frame, keys, error, options.replace)) return Status::failure(error);
        std::printf("wrote %s (%dx%d %s, %s s, bin %d)\n", fitsPath.c_str(), frame.width, frame.height,
                    client::ImageFormatNames::formatName(frame.format),
                    NumberText::format(applied.exposureSeconds).c_str(), applied.bin);
        if (!options.preview.empty()) {
            const std::string pngPath = FramePaths::numbered(options.preview, i, options.count);
            const PreviewImage preview = PreviewRenderer::render(frame, pattern);
            if (!PreviewWriter::write(pngPath, preview, error, options.replace))
                return Status::failure(error);
            std::printf("wrote %s\n", pngPath.c_str());
        }
        std::fflush(stdout);
    }
    if (InterruptFlag::raised()) return InterruptFlag::status();
    return Status::success();
}

}  // namespace vrs::cli
