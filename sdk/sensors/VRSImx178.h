// Sensor driver of the Sony IMX178 (Dorvan, Jurra and uLIX178M models): a 14-bit sensor
// without sensor binning; the uLIX178M has a trigger input.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx178 : public VRSHoldSensor {
  public:
    VRSImx178(int index, uint16_t productID);
    ~VRSImx178() override;

    bool CamResolutionSet() override;
    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 131071;
};
