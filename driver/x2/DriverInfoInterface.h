// What the host shows about the driver itself.
#pragma once

#include "BasicStringInterface.h"

class DriverInfoInterface {
  public:
    virtual ~DriverInfoInterface() = default;
    virtual double driverInfoVersion() = 0;
    virtual int driverInfoDetailedInfo(BasicStringInterface& text) = 0;
};
