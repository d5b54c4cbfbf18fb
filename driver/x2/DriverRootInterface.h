// The root of every driver the host loads.
#pragma once

#include "X2Types.h"

#define DriverRootInterface_Name "x2.host.DriverRootInterface/1.0"

class DriverRootInterface {
  public:
    virtual ~DriverRootInterface() = default;
    virtual DeviceType deviceType() = 0;
    // Stores the address of the named interface in `out` when the driver offers it;
    // leaves `out` alone otherwise.
    virtual int queryAbstraction(const char* name, void** out) = 0;
};
