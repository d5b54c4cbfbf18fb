// The host's dialog service: loads a dialog description and runs it modally.
#pragma once

#include "X2GUIExchangeInterface.h"

class X2GUIInterface {
  public:
    virtual ~X2GUIInterface() = default;
    virtual int loadUserInterface(const char* fileName, int deviceType, int instanceIndex) = 0;
    // The loaded dialog's controls; null before a successful load.
    virtual X2GUIExchangeInterface* X2DX() = 0;
    virtual int exec(bool& pressedOK) = 0;
};
