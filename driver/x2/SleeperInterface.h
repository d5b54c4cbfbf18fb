// Sleeping on the host's terms.
#pragma once

class SleeperInterface {
  public:
    virtual ~SleeperInterface() = default;
    virtual int sleep(int milliseconds) = 0;
};
