// Sensor driver of the Sony IMX678 (Dorvan 678C and 678M): sensor binning by 2, frame memory.
#pragma once

#include "VRSWindowSensor.h"

class VRSImx678 : public VRSWindowSensor {
  public:
    VRSImx678(int index, uint16_t productID);
};
