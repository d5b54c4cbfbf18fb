// Lets a driver say that its camera has no mechanical shutter.
#pragma once

#define NoShutterInterface_Name "x2.host.NoShutterInterface/1.0"

class NoShutterInterface {
  public:
    virtual ~NoShutterInterface() = default;
    virtual int CCHasShutter(bool& hasShutter) = 0;
};
