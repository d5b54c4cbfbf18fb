// Progress of one exposure. On a terminal, a one-line bar on stderr with the time
// left of the exposure; otherwise (a log, a pipe) a line on stdout as the exposure
// starts and one every 10 s of a long one, so that a redirected run says where it is.
#pragma once

#include <string>

namespace vrs::cli {

class ProgressBar {
  public:
    // The exposure's length: a fraction shown of it gives the time left; 0 for a
    // phase whose length is not one exposure's (video).
    explicit ProgressBar(double exposureSeconds = 0);
    ~ProgressBar();  // clears the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // fraction in 0..1, or negative for a phase of unknown length.
    void show(const std::string& label, double fraction);
    void clear();

    // "exposing   [#####     ]  50%", with "  12 s left" when secondsLeft is not negative.
    static std::string render(const std::string& label, double fraction, int barWidth,
                              double secondsLeft = -1);
    // The lines a run that is not on a terminal gets while an exposure of `seconds`
    // goes from `fromSeconds` to `toSeconds` (exclusive, inclusive): its start at 0,
    // then every 10 s until its end.
    static std::string lines(const std::string& label, double seconds, double fromSeconds, double toSeconds);

    static constexpr double kLineEvery = 10;  // seconds

  private:
    bool enabled_;
    bool drawn_ = false;
    std::string last_;
    double exposureSeconds_;
    double shownUpTo_ = -1;  // seconds of the exposure already reported in line mode
};

}  // namespace vrs::cli
