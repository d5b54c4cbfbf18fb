// Sensor driver of the Sony IMX533 (square sensor; Galvo, Rosk and ZRN models). Its register programming is
// not built yet: it describes the camera and refuses every sensor operation.
#pragma once

#include "VRSPendingSensor.h"

class VRSImx533 : public VRSPendingSensor {
  public:
    VRSImx533(int index, uint16_t productID);
    void CamAttributesInit() override;

  protected:
    // Older FPGA images need a longer long-exposure threshold and wake the sensor early.
    void ApplyFpgaVersionRules();
};
