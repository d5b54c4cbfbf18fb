// Sensor driver of the Sony IMX429 (Hestor-M MINI): mono, sensor binning by 2, frame memory.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx429 : public VRSHoldSensor {
  public:
    VRSImx429(int index, uint16_t productID);
    ~VRSImx429() override;

    void CamAttributesInit() override;
    // FPGA and sensor reset, set-up, then stopped; false when the camera is not open.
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

    static constexpr uint32_t kShutterMax = 16777215;
};
