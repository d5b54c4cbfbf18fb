// Sensor driver of the Sony IMX464 (colour only). Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx464 : public VRSPendingSensor {
  public:
    VRSImx464(int index, uint16_t productID);
    void CamAttributesInit() override;
};
