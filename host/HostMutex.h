// The lock the host hands each driver.
#pragma once

#include <mutex>

#include "x2/MutexInterface.h"

class HostMutex : public MutexInterface {
  public:
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};
