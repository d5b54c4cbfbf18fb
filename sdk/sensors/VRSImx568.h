// Sensor driver of the Sony IMX568 (VRS568M): mono, sensor binning by 2, frame memory,
// readout modes whose line counts set the frame and the shutter's minimum.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx568 : public VRSHoldSensor {
  public:
    VRSImx568(int index, uint16_t productID);
    ~VRSImx568() override;

    void CamAttributesInit() override;
    // FPGA and sensor reset, set-up, then stopped; false when the camera is not open.
    bool CamInit() override;
    // The sensor needs nothing for a long exposure.
    bool CamLowPowerSet(bool) override { return true; }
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
    uint32_t modeLines1 = 0x06 + 0x2A + 0x12, modeLines2 = 0x2A;
};
