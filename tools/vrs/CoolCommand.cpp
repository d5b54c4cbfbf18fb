/*
 * Regulates one camera's sensor temperature and prints a line per sample until told to stop. The
 * camera is resolved and checked for a cooler, then opened, and only then is the set point handed
 * to CameraSetup::regulate. Each round of the loop reads temperature and power, feeds the tracker,
 * prints, and sleeps. It ends on an SDK error, on an interrupt or, with `wait`, once the tracker
 * reports the sensor settled.
 */
#include "CoolCommand.h"

#include <chrono>
#include <cstdio>

#include "CameraHandle.h"
#include "CameraSelector.h"
#include "CameraSetup.h"
#include "InterruptFlag.h"
#include "NumberText.h"
#include "SettleTracker.h"

namespace vrs::cli {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The messages below and the help text of --wait spell out 0.5 C, so they have to change along
// with this value.
constexpr double kBand = 0.5;         // C either side of the target
constexpr double kHoldSeconds = 10;   // inside the band this long (five regulation steps): settled
constexpr double kReportSeconds = 2;  // between two lines: the period the cooler regulates at

}  // namespace

Status CoolCommand::run(const CoolOptions& options) {
    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(options.camera, props); !st.ok()) return st;
    // Said before opening: the camera may not open at all.
    if (props.hasCooler != VRS_TRUE)
        return Status::failure("camera " + std::to_string(props.cameraID) + " (" + props.modelName +
                               ") has no cooler");
    // Declared before the camera handle, so it exists before the camera opens and is destroyed
    // after the handle.
    InterruptFlag interrupt;
    CameraHandle camera(props);
    if (Status st = camera.open(); !st.ok()) return st;
    const int id = camera.id();
    // A copy that regulate can work on. The tracker and the printed lines use it afterwards, not
    // the value in the options.
    double target = options.targetCelsius;
    if (Status st = CameraSetup::regulate(id, props, "--target", options.clamp, target); !st.ok()) return st;

    std::printf("cooling camera %d (%s) to %s C%s\n", id, props.modelName, NumberText::format(target).c_str(),
                options.wait ? "; waiting until it holds within 0.5 C" : "; Ctrl-C ends");
    // Output to a pipe or a file is buffered in blocks; without the flush the lines would arrive
    // late and in bursts.
    std::fflush(stdout);
    const auto start = Clock::now();
    SettleTracker settle(target, kBand, kHoldSeconds);
    for (;;) {
        _VRSConfigValue temperature{}, power{};
        if (const _VRSErrorCode rc = VRSGetConfig(id, VRS_TEMPERATURE, &temperature, nullptr); rc != VRS_OK)
            return Status::sdk("VRSGetConfig(VRS_TEMPERATURE)", rc);
        if (const _VRSErrorCode rc = VRSGetConfig(id, VRS_COOL_POWER_PERC, &power, nullptr); rc != VRS_OK)
            return Status::sdk("VRSGetConfig(VRS_COOL_POWER_PERC)", rc);
        const double t = temperature.floatValue;
        const double elapsed = Seconds(Clock::now() - start).count();
        // Added before settled() is asked, so the decision includes the sample printed in this
        // round.
        settle.add(elapsed, t);
        std::printf("%6.0f s  temperature %6.1f C  power %3lld %%  target %s C\n", elapsed, t,
                    static_cast<long long>(power.intValue), NumberText::format(target).c_str());
        std::fflush(stdout);
        if (options.wait && settle.settled()) {
            std::printf("settled within 0.5 C of %s C after %.0f s; overshoot %.1f C\n",
                        NumberText::format(target).c_str(), settle.settledAfter(), settle.overshoot());
            std::fflush(stdout);
            return Status::success();
        }
        InterruptFlag::sleepFor(kReportSeconds);
        if (InterruptFlag::raised()) return InterruptFlag::status();
    }
}

}  // namespace vrs::cli
