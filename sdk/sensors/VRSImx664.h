// Sensor driver of the Sony IMX664 (Dorvan 664C): colour, sensor binning by 2, frame memory.
#pragma once

#include "VRSWindowSensor.h"

class VRSImx664 : public VRSWindowSensor {
  public:
    VRSImx664(int index, uint16_t productID);
};
