// Sensor driver of the Sony IMX428 (mono). Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx428 : public VRSPendingSensor {
  public:
    VRSImx428(int index, uint16_t productID);
    void CamAttributesInit() override;
};
