// Sensor driver of the Sony IMX585 (Fennic and Lusk 585M models). Its register programming is not built
// yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx585 : public VRSPendingSensor {
  public:
    VRSImx585(int index, uint16_t productID);
    void CamAttributesInit() override;
};
