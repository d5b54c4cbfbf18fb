// Sensor driver of the Sony IMX224 (Kalmi-C): colour, no sensor binning, no frame memory.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx224 : public VRSHoldSensor {
  public:
    VRSImx224(int index, uint16_t productID);
    ~VRSImx224() override;

    bool CamResolutionSet() override;

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 131071;
};
