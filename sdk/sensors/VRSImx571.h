// Sensor driver of the Sony IMX571 (APS-C, cooled). Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx571 : public VRSPendingSensor {
  public:
    VRSImx571(int index, uint16_t productID);
    void CamAttributesInit() override;
};
