// Sensor driver of the Sony IMX174 and IMX249: one geometry, two sensors told apart by product ID. Its
// register programming is not built yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx249 : public VRSPendingSensor {
  public:
    VRSImx249(int index, uint16_t productID);
    void CamAttributesInit() override;
};
