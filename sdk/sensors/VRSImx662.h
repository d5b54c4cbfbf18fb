// Sensor driver of the Sony IMX662. Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx662 : public VRSPendingSensor {
  public:
    VRSImx662(int index, uint16_t productID);
    void CamAttributesInit() override;
};
