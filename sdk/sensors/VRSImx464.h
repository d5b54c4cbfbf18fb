// Sensor driver of the Sony IMX464 (Dorvan-C II, uLIX464C with its trigger input):
// colour, no sensor binning; its window is programmed through crop registers.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx464 : public VRSHoldSensor {
  public:
    VRSImx464(int index, uint16_t productID);
    ~VRSImx464() override;

    bool CamStartPosSet() override;
    bool CamResolutionSet() override;
    // Aligns the requested start, keeps the window on the sensor and programs the crop.
    void CamCropRegSet();

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 1048575;

    // The start (sensor pixels), set by CamStartPosSet under programMutex.
    uint32_t cropStartX = 0, cropStartY = 0;
};
