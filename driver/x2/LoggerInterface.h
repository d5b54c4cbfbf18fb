// The host's log.
#pragma once

class LoggerInterface {
  public:
    virtual ~LoggerInterface() = default;
    virtual int out(const char* text) = 0;
};
