// Holds the host's mutex for a scope; a missing mutex means no locking.
#pragma once

#include "MutexInterface.h"

class X2MutexLocker {
  public:
    explicit X2MutexLocker(MutexInterface* mutex) : mutex_(mutex) {
        if (mutex_) mutex_->lock();
    }
    ~X2MutexLocker() {
        if (mutex_) mutex_->unlock();
    }
    X2MutexLocker(const X2MutexLocker&) = delete;
    X2MutexLocker& operator=(const X2MutexLocker&) = delete;

  private:
    MutexInterface* mutex_;
};
