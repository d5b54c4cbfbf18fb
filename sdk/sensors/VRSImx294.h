// Sensor driver of the Sony IMX294 (colour) and IMX492 (mono, read out with sensor bin 2). Its register
// programming is not built yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx294 : public VRSPendingSensor {
  public:
    VRSImx294(int index, uint16_t productID);
    void CamAttributesInit() override;
};
