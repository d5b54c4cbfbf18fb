// Milliseconds since the clock was made, on the monotonic clock.
#pragma once

#include <chrono>

#include "x2/TickCountInterface.h"

class HostTickCount : public TickCountInterface {
  public:
    int elapsed() override {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count());
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
