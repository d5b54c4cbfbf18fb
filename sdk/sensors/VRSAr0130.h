// Sensor driver of the onsemi AR0130. Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSAr0130 : public VRSPendingSensor {
  public:
    VRSAr0130(int index, uint16_t productID);
    void CamAttributesInit() override;
};
