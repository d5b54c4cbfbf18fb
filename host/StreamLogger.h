// A driver's log lines, on a stream of the host's choosing, one whole line at a time.
#pragma once

#include <mutex>
#include <ostream>

#include "x2/LoggerInterface.h"

class StreamLogger : public LoggerInterface {
  public:
    explicit StreamLogger(std::ostream* out) : out_(out) {}
    int out(const char* text) override {
        if (!out_ || !text) return 0;
        static std::mutex lines;
        std::lock_guard lock(lines);
        *out_ << text << '\n';
        return 0;
    }

  private:
    std::ostream* out_;
};
