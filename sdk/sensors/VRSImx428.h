// Sensor driver of the Sony IMX428 (Hestor 428M MAX and MAX PRO): mono, sensor binning
// by 2, frame memory, a window that the start keeps on the sensor.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSImx428Map.h"
#include "VRSSensorTiming.h"

class VRSImx428 : public VRSHoldSensor {
  public:
    VRSImx428(int index, uint16_t productID);
    ~VRSImx428() override;

    bool CamResolutionSet() override;

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = VRSImx428Map::kShutterMax;

    // Two line counts of the readout mode, set by CamResolutionSet under programMutex.
    uint32_t modeLines1 = 12, modeLines2 = 8;
};
