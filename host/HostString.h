// A text a driver fills.
#pragma once

#include <string>

#include "x2/BasicStringInterface.h"

// Keeps its own copy of the assigned text, so the driver's buffer may go afterwards; null becomes
// an empty text.
class HostString : public BasicStringInterface {
  public:
    BasicStringInterface& operator=(const char* text) override {
        text_ = text ? text : "";
        return *this;
    }
    const std::string& str() const { return text_; }

  private:
    std::string text_;
};
