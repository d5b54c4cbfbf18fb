// Sensor driver of the Sony IMX678. Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx678 : public VRSPendingSensor {
  public:
    VRSImx678(int index, uint16_t productID);
    void CamAttributesInit() override;
};
