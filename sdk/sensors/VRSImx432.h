// Sensor driver of the Sony IMX432 (mono). Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx432 : public VRSPendingSensor {
  public:
    VRSImx432(int index, uint16_t productID);
    void CamAttributesInit() override;
};
