// Text handed from a driver back to the host.
#pragma once

class BasicStringInterface {
  public:
    virtual ~BasicStringInterface() = default;
    // Replaces the whole text.
    virtual BasicStringInterface& operator=(const char* text) = 0;
};
