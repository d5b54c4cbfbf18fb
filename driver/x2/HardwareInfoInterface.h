// What the host shows about the device behind the driver.
#pragma once

#include "BasicStringInterface.h"

class HardwareInfoInterface {
  public:
    virtual ~HardwareInfoInterface() = default;
    virtual int deviceInfoNameShort(BasicStringInterface& text) = 0;
    virtual int deviceInfoNameLong(BasicStringInterface& text) = 0;
    virtual int deviceInfoDetailedDescription(BasicStringInterface& text) = 0;
    virtual int deviceInfoFirmwareVersion(BasicStringInterface& text) = 0;
    virtual int deviceInfoModel(BasicStringInterface& text) = 0;
};
