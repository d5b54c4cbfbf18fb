/*
 * Parses replug steps from text and plays them in order on the schedule's own thread. For each
 * step run() waits until it is due, unplugs the camera, waits again and plugs it back. The waits
 * are done by pause(), awaitPhase() and awaitRelease(), which return false once a stop is
 * requested, and that ends the loop wherever it stands.
 */
#include "ReplugSchedule.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace vrs::sim {

namespace {

using Clock = std::chrono::steady_clock;
// How often a waiting schedule looks at its stop request and its releases: the
// launcher's signal handler can only count.
constexpr std::chrono::milliseconds kSlice{20};
// One day, which also keeps the conversion to clock ticks in pause() far from overflowing.
constexpr double kMaxSeconds = 86400;

// Empty text is refused first because strtod would leave `end` at the terminator and pass it as 0.
// Trailing characters fail too, so "5s" is no number.
std::optional<double> secondsOf(std::string_view text) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    const std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Written as a negated range so that NaN, which strtod accepts, fails as well.
    if (*end != 0 || !(v >= 0 && v <= kMaxSeconds)) return std::nullopt;
    return v;
}

}  // namespace

// "2.5:release" gives afterSeconds 2.5 and an empty awaySeconds. A second colon stays in the away
// part and makes it fail.
std::optional<ReplugStep> ReplugStep::parse(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view when = text.substr(0, colon), away = text.substr(colon + 1);
    ReplugStep step;
    if (const auto phase = phaseNamed(when))
        step.phase = *phase;
    else if (const auto seconds = secondsOf(when))
        step.afterSeconds = seconds;
    else
        return std::nullopt;
    if (away != "release") {
        step.awaySeconds = secondsOf(away);
        // An unreadable time must be refused here, as an empty awaySeconds would mean "until
        // released".
        if (!step.awaySeconds) return std::nullopt;
    }
    return step;
}

ReplugSchedule::ReplugSchedule(CameraSocket& socket, std::vector<ReplugStep> steps, Report report)
    : socket_(socket), steps_(std::move(steps)), report_(std::move(report)) {
    // Started in the body, when all members are initialised. The socket is held by reference and
    // must outlive the schedule.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// Must not run on the schedule's own thread, for instance from the report callback, since a thread
// cannot join itself.
ReplugSchedule::~ReplugSchedule() {
    thread_.request_stop();
    thread_.join();
}

bool ReplugSchedule::pause(std::stop_token& stop, double seconds) {
    // A fixed end keeps late wake-ups from adding up: 0.05 s sleeps about 20, 20 and 10 ms.
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stop.stop_requested()) {
        const auto now = Clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kSlice));
    }
    return false;
}

bool ReplugSchedule::awaitPhase(std::stop_token& stop, CameraPhase phase) {
    const auto camera = socket_.camera();
    while (!stop.stop_requested())
        if (camera->awaitPhase(phase, Clock::now() + kSlice)) return true;
    return false;
}

bool ReplugSchedule::awaitRelease(std::stop_token& stop, unsigned seen) {
    while (!stop.stop_requested()) {
        if (releases_ != seen) return true;
        std::this_thread::sleep_for(kSlice);
    }
    return false;
}

void ReplugSchedule::run(std::stop_token stop) {
    auto say = [this](const std::string& text) {
        if (report_) report_(text);
    };
    const std::string serial = socket_.camera()->identity().serial;
    for (const ReplugStep& step : steps_) {
        const bool due = step.afterSeconds ? pause(stop, *step.afterSeconds) : awaitPhase(stop, step.phase);
        if (!due) break;
        const unsigned releases = releases_;
        // Fetched before unplugging, because the report names the node the camera was on.
        const auto device = socket_.device();
        socket_.unplug();
        if (device)
            say("camera " + serial + " unplugged from " + device->devNode() +
                (step.afterSeconds ? std::string() : " (" + std::string(phaseName(step.phase)) + ")"));
        const bool back = step.awaySeconds ? pause(stop, *step.awaySeconds) : awaitRelease(stop, releases);
        if (!back) break;
        if (socket_.plug()) {
            const auto returned = socket_.device();
            say("camera " + serial + " plugged back in at " +
                (returned ? returned->devNode() : std::string("?")));
        } else {
            say("camera " + serial + " found no room on the bus to come back");
        }
    }
    finished_ = true;
}

}  // namespace vrs::sim
