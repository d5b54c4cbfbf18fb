// The host's lock around one driver's requests.
#pragma once

class MutexInterface {
  public:
    virtual ~MutexInterface() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};
