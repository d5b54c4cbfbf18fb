/*
 * Sets the cooler regulating and then loops, printing a line about every two seconds until
 * something ends the run. Each pass reads temperature and power once, and that same pair feeds the
 * settling tracker, the reach tracker, the printed line and any failure message. The tests then
 * come in a fixed order: interrupt, settled, out of reach, timeout. Without the wait option the
 * settled and out-of-reach tests are skipped, and only an interrupt, the timeout or a failed read
 * ends the loop.
 */
#include "CoolCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "CameraHandle.h"
#include "CameraSelector.h"
#include "CameraSetup.h"
#include "InterruptFlag.h"
#include "NumberText.h"
#include "ReachTracker.h"
#include "SettleTracker.h"

namespace vrs::cli {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double kBand = 0.5;         // C either side of the target
constexpr double kHoldSeconds = 10;   // inside the band this long (five regulation steps): settled
constexpr double kReportSeconds = 2;  // between two lines: the period the cooler regulates at
using client::ReachTracker;
// Out of reach: the rule ReachTracker keeps for every client.
constexpr int kRegulationStep = ReachTracker::kRegulationStep;
constexpr double kStallSeconds = ReachTracker::kStallSeconds;
constexpr double kStallFall = ReachTracker::kStallFall;

// The top of the camera's own power range, or 100 when the attributes cannot be read or give no
// positive maximum.
int fullPower(int id) {
    _VRSConfigAttributes a{};
    if (VRSGetConfigAttributesByConfigID(id, VRS_COOL_POWER_PERC, &a) == VRS_OK && a.maxValue.intValue > 0)
        return int(a.maxValue.intValue);
    return 100;
}

// "the sensor holds -5.2 °C at 100 % power, 30.2 degrees below ambient"
std::string holding(double temperature, long long power, std::optional<double> ambient) {
    char text[128];
    int n = std::snprintf(text, sizeof text, "the sensor holds %.1f °C at %lld %% power", temperature, power);
    // snprintf returns the length it wanted, so it is checked against the buffer before it serves
    // as an offset; after an error or a cut text the ambient part is left out.
    if (ambient && n > 0 && size_t(n) < sizeof text)
        std::snprintf(text + n, sizeof text - size_t(n), ", %.1f degrees below ambient",
                      *ambient - temperature);
    return text;
}

}  // namespace

Status CoolCommand::run(const CoolOptions& options) {
    _VRSCameraProperties props;
    if (Status st = CameraSelector::resolve(options.camera, props); !st.ok()) return st;
    // Said before opening: the camera may not open at all.
    if (props.hasCooler != VRS_TRUE)
        return Status::failure("camera " + std::to_string(props.cameraID) + " (" + props.modelName +
                               ") has no cooler");
    InterruptFlag interrupt;
    CameraHandle camera(props);
    if (Status st = camera.open(); !st.ok()) return st;
    const int id = camera.id();
    double target = options.targetCelsius;
    // This local copy, not options.targetCelsius, is what the trackers and all messages below work
    // with.
    if (Status st = CameraSetup::regulate(id, props, "--target", options.clamp, target); !st.ok()) return st;

    std::printf("cooling camera %d (%s) to %s C%s\n", id, props.modelName, NumberText::format(target).c_str(),
                options.wait ? "; waiting until it holds within 0.5 C" : "; Ctrl-C ends");
    std::fflush(stdout);
    const auto start = Clock::now();
    SettleTracker settle(target, kBand, kHoldSeconds);
    // For a target of -10 the temperature limit handed over is -9.5, the warm edge of the band,
    // and the power limit is one regulation step below full power.
    ReachTracker reach(target + kBand, fullPower(id) - kRegulationStep, kStallSeconds, kStallFall);
    // The sensor's first reading, while the cooler has not yet driven it, is the ambient.
    std::optional<double> ambient;
    bool first = true;
    for (;;) {
        _VRSConfigValue temperature{}, power{};
        if (const _VRSErrorCode rc = VRSGetConfig(id, VRS_TEMPERATURE, &temperature, nullptr); rc != VRS_OK)
            return Status::sdk("VRSGetConfig(VRS_TEMPERATURE)", rc);
        if (const _VRSErrorCode rc = VRSGetConfig(id, VRS_COOL_POWER_PERC, &power, nullptr); rc != VRS_OK)
            return Status::sdk("VRSGetConfig(VRS_COOL_POWER_PERC)", rc);
        const double t = temperature.floatValue;
        const long long percent = static_cast<long long>(power.intValue);
        // Only a first reading at zero power counts. If the cooler is already working, ambient
        // stays empty and the failure messages leave the comparison out.
        if (first && percent == 0) ambient = t;
        first = false;
        const double elapsed = Seconds(Clock::now() - start).count();
        settle.add(elapsed, t);
        reach.add(elapsed, t, int(percent));
        std::printf("%6.0f s  temperature %6.1f C  power %3lld %%  target %s C\n", elapsed, t, percent,
                    NumberText::format(target).c_str());
        std::fflush(stdout);
        // Tested before the outcome, so an interrupt wins even if this same reading would have
        // settled the run.
        if (InterruptFlag::raised()) return InterruptFlag::status();
        if (options.wait && settle.settled()) {
            std::printf("settled within 0.5 C of %s C after %.0f s; overshoot %.1f C\n",
                        NumberText::format(target).c_str(), settle.settledAfter(), settle.overshoot());
            std::fflush(stdout);
            return Status::success();
        }
        if (options.wait && reach.outOfReach())
            return Status::failure(NumberText::format(target) +
                                   " °C is out of reach: " + holding(t, percent, ambient));
        // Without waiting, the timeout is the planned end and counts as success; with waiting, it
        // means the target was missed.
        if (options.timeoutSeconds > 0 && elapsed >= options.timeoutSeconds) {
            if (!options.wait) return Status::success();
            return Status::failure(NumberText::format(target) + " °C not reached within " +
                                   NumberText::format(options.timeoutSeconds) +
                                   " s: " + holding(t, percent, ambient));
        }
        // The last sleep is cut short to end at the timeout. With a timeout of 5 s, the readings
        // fall at about 0, 2, 4 and 5 s, not at 6. The difference is positive here, since the test
        // above has returned otherwise.
        const double untilTimeout =
            options.timeoutSeconds > 0 ? options.timeoutSeconds - elapsed : kReportSeconds;
        InterruptFlag::sleepFor(std::min(kReportSeconds, untilTimeout));
        // An interrupt during the sleep ends the run here, without one more reading and line.
        if (InterruptFlag::raised()) return InterruptFlag::status();
    }
}

}  // namespace vrs::cli
