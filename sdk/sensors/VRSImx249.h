// Sensor driver of the Sony IMX174 and IMX249 (Hestor-C, Hestor-M, Lusk-M): one
// geometry, two sensors told apart by product ID.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx249 : public VRSHoldSensor {
  public:
    VRSImx249(int index, uint16_t productID);
    ~VRSImx249() override;

    void CamAttributesInit() override;
    bool CamResolutionSet() override;

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 4095;

    // The IMX174 models (0x1740, 0x1741); set by CamAttributesInit.
    bool isImx174 = false;

  protected:
    // The shutter, then the IMX249's line set-up and the long-frame set-up.
    void WriteExposure(const VRSSensorTiming::Result& timing) override;
};
