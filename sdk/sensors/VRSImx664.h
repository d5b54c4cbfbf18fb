// Sensor driver of the Sony IMX664 (colour only). Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx664 : public VRSPendingSensor {
  public:
    VRSImx664(int index, uint16_t productID);
    void CamAttributesInit() override;
};
