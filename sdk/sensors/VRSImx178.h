// Sensor driver of the Sony IMX178 (Dorvan, Jurra and uLIX178M models). Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx178 : public VRSPendingSensor {
  public:
    VRSImx178(int index, uint16_t productID);
    void CamAttributesInit() override;
};
