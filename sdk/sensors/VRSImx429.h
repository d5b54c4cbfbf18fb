// Sensor driver of the Sony IMX429 (Hestor-M MINI): mono, sensor binning by 2, frame memory.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSImx428Map.h"
#include "VRSSensorTiming.h"

class VRSImx429 : public VRSHoldSensor {
  public:
    VRSImx429(int index, uint16_t productID);
    ~VRSImx429() override;

    bool CamResolutionSet() override;

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = VRSImx428Map::kShutterMax;
};
