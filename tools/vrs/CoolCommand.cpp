#include "CoolCommand.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "CameraHandle.h"
#include "CameraSelector.h"
#include "CameraSetup.h"
#include "InterruptFlag.h"
#include "NumberText.h"

namespace vrs::cli {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double kBand = 0.5;         // C either side of the target
constexpr double kHoldSeconds = 10;   // inside the band for this long: settled
constexpr double kReportSeconds = 1;  // between two lines

}  // namespace

Status CoolCommand::run(const CoolOptions& options) {
    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(options.camera, props); !st.ok()) return st;
    if (props.hasCooler != VRS_TRUE)
        return Status::failure("camera " + std::to_string(props.cameraID) + " (" + props.modelName +
                               ") has no cooler");
    InterruptFlag interrupt;
    CameraHandle camera(props);
    if (Status st = camera.open(); !st.ok()) return st;
    const int id = camera.id();

    double target = options.targetCelsius;
    if (Status st = CameraSetup::fitRange(id, VRS_TARGET_TEMP, "--target", options.clamp, target); !st.ok())
        return st;
    // The camera regulates to whole degrees.
    if (const double whole = std::round(target); whole != target) {
        CameraSetup::warn("the camera regulates to whole degrees: using " + NumberText::format(whole) + " C");
        target = whole;
    }
    if (Status st = CameraSetup::setInt(id, VRS_TARGET_TEMP, "VRS_TARGET_TEMP", int64_t(target)); !st.ok())
        return st;
    _VRSConfigValue on{};
    on.boolValue = VRS_TRUE;
    if (const _VRSErrorCode rc = VRSSetConfig(id, VRS_COOLER_ON, on, VRS_FALSE); rc != VRS_OK)
        return Status::sdk("VRSSetConfig(VRS_COOLER_ON)", rc);

    std::printf("cooling camera %d (%s) to %s C%s\n", id, props.modelName, NumberText::format(target).c_str(),
                options.wait ? "; waiting until it holds within 0.5 C" : "; Ctrl-C ends");
    std::fflush(stdout);
    const auto start = Clock::now();
    std::optional<double> firstTemperature;
    double enteredBand = -1;  // seconds since the start; negative: outside the band
    double overshoot = 0;
    for (;;) {
        _VRSConfigValue temperature{}, power{};
        if (const _VRSErrorCode rc = VRSGetConfig(id, VRS_TEMPERATURE, &temperature, nullptr); rc != VRS_OK)
            return Status::sdk("VRSGetConfig(VRS_TEMPERATURE)", rc);
        if (const _VRSErrorCode rc = VRSGetConfig(id, VRS_COOL_POWER_PERC, &power, nullptr); rc != VRS_OK)
            return Status::sdk("VRSGetConfig(VRS_COOL_POWER_PERC)", rc);
        const double t = temperature.floatValue;
        const double elapsed = Seconds(Clock::now() - start).count();
        if (!firstTemperature) firstTemperature = t;
        // Past the target, on the far side from where the sensor started.
        const double beyond = *firstTemperature >= target ? target - t : t - target;
        overshoot = std::max(overshoot, beyond);
        if (std::fabs(t - target) <= kBand) {
            if (enteredBand < 0) enteredBand = elapsed;
        } else {
            enteredBand = -1;
        }
        std::printf("%6.0f s  temperature %6.1f C  power %3lld %%  target %s C\n", elapsed, t,
                    static_cast<long long>(power.intValue), NumberText::format(target).c_str());
        std::fflush(stdout);
        if (options.wait && enteredBand >= 0 && elapsed - enteredBand >= kHoldSeconds) {
            std::printf("settled within 0.5 C of %s C after %.0f s; overshoot %.1f C\n",
                        NumberText::format(target).c_str(), enteredBand, overshoot);
            std::fflush(stdout);
            return Status::success();
        }
        InterruptFlag::sleepFor(kReportSeconds);
        if (InterruptFlag::raised()) return InterruptFlag::status();
    }
}

}  // namespace vrs::cli
