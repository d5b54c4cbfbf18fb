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

    static constexpr uint32_t kShutterMax = 4095;

    // The IMX174 models (0x1740, 0x1741); set by CamAttributesInit.
    bool isImx174 = false;
};
