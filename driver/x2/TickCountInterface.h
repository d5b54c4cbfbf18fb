// The host's millisecond clock.
#pragma once

class TickCountInterface {
  public:
    virtual ~TickCountInterface() = default;
    virtual int elapsed() = 0;
};
