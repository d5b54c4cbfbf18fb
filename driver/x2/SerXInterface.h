// The host's serial port; camera drivers on USB get one and leave it alone.
#pragma once

#define SerXInterface_Name "x2.host.SerXInterface/1.0"

class SerXInterface {
  public:
    virtual ~SerXInterface() = default;
};
