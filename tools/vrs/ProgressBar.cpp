/*
 * Draws progress by rewriting one terminal line in place. show() builds the text with render() and
 * remembers it, and clear() erases the line and forgets it; both do nothing when there is nothing
 * to draw or erase.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vrs::cli {

ProgressBar::ProgressBar() : enabled_(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    clear();
}

std::string ProgressBar::render(const std::string& label, double fraction, int barWidth) {
    std::string line = label;
    // Labels line up, and a long one ("frame 12/20 exposing") still keeps a space.
    line.resize(std::max<size_t>(line.size() + 1, 12), ' ');
    // Tested before the clamp, which would turn an unknown length into 0%.
    if (fraction < 0) return line + "...";
    const double f = std::clamp(fraction, 0.0, 1.0);
    // Rounding down keeps the bar from looking full early: 0.999 of 30 fills 29 cells and reads
    // 99%.
    const int filled = int(std::floor(f * barWidth));
    line += '[' + std::string(size_t(filled), '#') + std::string(size_t(barWidth - filled), ' ') + ']';
    char percent[8];
    std::snprintf(percent, sizeof percent, " %3d%%", int(std::floor(f * 100)));
    return line + percent;
}

void ProgressBar::show(const std::string& label, double fraction) {
    if (!enabled_) return;
    const std::string line = render(label, fraction, 30);
    if (line == last_) return;
    // The escape erases what a longer previous line left behind.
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
    // Without this, show() would skip the same text after a clear and leave the line blank.
    last_.clear();
}

}  // namespace vrs::cli
