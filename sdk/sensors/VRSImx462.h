// Sensor driver of the Sony IMX462 and IMX290: one geometry, two sensors told apart by product ID. Its
// register programming is not built yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx462 : public VRSPendingSensor {
  public:
    VRSImx462(int index, uint16_t productID);
    void CamAttributesInit() override;
};
