// Sleeping for a driver.
#pragma once

#include <chrono>
#include <thread>

#include "x2/SleeperInterface.h"

// Blocks the calling thread for at least the given milliseconds and reports 0; zero or less does
// not wait.
class HostSleeper : public SleeperInterface {
  public:
    int sleep(int milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return 0;
    }
};
