// Sensor driver of the Sony IMX183. Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx183 : public VRSPendingSensor {
  public:
    VRSImx183(int index, uint16_t productID);
    void CamAttributesInit() override;
};
