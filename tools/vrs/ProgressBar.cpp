/*
 * Reports an exposure's progress in one of two ways, chosen at construction by whether stderr is a
 * terminal: a bar redrawn in place there, or lines appended to stdout. show() picks the way, while
 * render() and lines() only build text. What was already put out is remembered between calls, so
 * frequent polling repeats nothing.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "NumberText.h"

namespace vrs::cli {

namespace {

std::string secondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 10 ? "%.1f s" : "%.0f s", s);
    return text;
}

}  // namespace

ProgressBar::ProgressBar(double exposureSeconds)
    : enabled_(::isatty(STDERR_FILENO) == 1), exposureSeconds_(exposureSeconds) {}

ProgressBar::~ProgressBar() {
    clear();
}

std::string ProgressBar::render(const std::string& label, double fraction, int barWidth, double secondsLeft) {
    std::string line = label;
    // Labels line up, and a long one ("frame 12/20 exposing") still keeps a space.
    line.resize(std::max<size_t>(line.size() + 1, 12), ' ');
    if (fraction < 0) return line + "...";
    const double f = std::clamp(fraction, 0.0, 1.0);
    // Rounding down keeps the bar and percentage from looking complete early: 0.999 of 30 cells
    // fills 29 and reads 99%.
    const int filled = int(std::floor(f * barWidth));
    line += '[' + std::string(size_t(filled), '#') + std::string(size_t(barWidth - filled), ' ') + ']';
    char percent[8];
    std::snprintf(percent, sizeof percent, " %3d%%", int(std::floor(f * 100)));
    line += percent;
    if (secondsLeft >= 0) line += "  " + secondsText(secondsLeft) + " left";
    return line;
}

std::string ProgressBar::lines(const std::string& label, double seconds, double fromSeconds,
                               double toSeconds) {
    std::string out;
    // The marks: the start, then 10, 20, ... s short of the end, which the frame's own
    // line reports.
    double mark = fromSeconds < 0 ? 0 : (std::floor(fromSeconds / kLineEvery) + 1) * kLineEvery;
    // With seconds = 30, a call from -1 to 12 gives marks 0 and 10; the next, from 12 to 30, gives
    // only 20, since 30 is not below the length.
    for (; mark <= toSeconds && (mark == 0 || mark < seconds); mark += kLineEvery) {
        if (mark == 0)
            out += label + " " + NumberText::format(seconds) + " s\n";
        else
            out += label + " " + NumberText::format(mark) + " of " + NumberText::format(seconds) + " s, " +
                   secondsText(seconds - mark) + " left\n";
    }
    return out;
}

void ProgressBar::show(const std::string& label, double fraction) {
    if (!enabled_) {
        if (exposureSeconds_ <= 0 || fraction < 0) return;
        const double at = std::clamp(fraction, 0.0, 1.0) * exposureSeconds_;
        const std::string text = lines(label, exposureSeconds_, shownUpTo_, at);
        // Keeping the maximum means a fraction that falls back does not repeat marks already
        // printed.
        shownUpTo_ = std::max(shownUpTo_, at);
        if (text.empty()) return;
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    // Rounded up to a tenth, so 0.04 s left reads 0.1 s; -1 makes render() leave the time out.
    const double left = exposureSeconds_ > 0 && fraction >= 0
                            ? std::ceil((1 - std::clamp(fraction, 0.0, 1.0)) * exposureSeconds_ * 10) / 10
                            : -1;
    const std::string line = render(label, fraction, 30, left);
    if (line == last_) return;
    // The carriage return goes back to the line's start, and the escape erases what a longer
    // previous text left behind.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    last_ = line;
    drawn_ = true;
}

void ProgressBar::clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    // Forgetting the text lets show() draw the same line again after a clear.
    last_.clear();
}

}  // namespace vrs::cli
