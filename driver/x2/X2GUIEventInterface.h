// Control events of a dialog the driver opened, delivered while it runs.
#pragma once

#include "X2GUIExchangeInterface.h"

#define X2GUIEventInterface_Name "x2.host.X2GUIEventInterface/1.0"

class X2GUIEventInterface {
  public:
    virtual ~X2GUIEventInterface() = default;
    // `event` is "on_" + control name + "_" + signal, e.g. "on_checkBox_stateChanged".
    virtual void uiEvent(X2GUIExchangeInterface* exchange, const char* event) = 0;
};
