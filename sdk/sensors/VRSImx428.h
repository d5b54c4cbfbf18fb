// Sensor driver of the Sony IMX428 (Hestor 428M MAX and MAX PRO): mono, sensor binning
// by 2, frame memory, a window that the start keeps on the sensor.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx428 : public VRSHoldSensor {
  public:
    VRSImx428(int index, uint16_t productID);
    ~VRSImx428() override;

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

    // Set by CamResolutionSet under programMutex: the sensor window (sensor pixels)
    // and two line counts of the readout mode.
    uint32_t windowWidth = 0, windowHeight = 0;
    uint32_t modeLines1 = 12, modeLines2 = 8;
};
