// Sensor driver of the Sony IMX224 (colour only). Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx224 : public VRSPendingSensor {
  public:
    VRSImx224(int index, uint16_t productID);
    void CamAttributesInit() override;
};
