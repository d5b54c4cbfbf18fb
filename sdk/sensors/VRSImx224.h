// Sensor driver of the Sony IMX224 (Kalmi-C): colour, no sensor binning, no frame memory.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx224 : public VRSHoldSensor {
  public:
    VRSImx224(int index, uint16_t productID);
    ~VRSImx224() override;

    void CamAttributesInit() override;
    // Sensor reset and set-up, then stopped, FPGA reset; false when the camera is not open.
    bool CamInit() override;
    bool CamLowPowerSet(bool on) override;
    // Programming from the core's state: true even when a write fails.
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamExpTimeSet() override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;

    // From exposure, geometry, format and USB budget; sends nothing.
    VRSSensorTiming::Result ComputeTiming() const;

    static constexpr uint32_t kShutterMax = 131071;
};
