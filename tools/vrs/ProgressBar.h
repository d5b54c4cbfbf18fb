// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <string>

namespace vrs::cli {

class ProgressBar {
  public:
    ProgressBar();
    ~ProgressBar();  // clears the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // fraction in 0..1, or negative for a phase of unknown length.
    void show(const std::string& label, double fraction);
    void clear();

    // "exposing   [#####     ]  50%"
    static std::string render(const std::string& label, double fraction, int barWidth);

  private:
    bool enabled_;
    bool drawn_ = false;
    std::string last_;
};

}  // namespace vrs::cli
