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
    // Aligns the requested start, keeps the window on the sensor and programs the crop.
    void CamCropRegSet();

    // From exposure, geometry, format and USB budget; sends nothing.
    VRSSensorTiming::Result ComputeTiming() const;

    static constexpr uint32_t kShutterMax = 1048575;

    // Set under programMutex: the sensor window by CamResolutionSet, the start (sensor
    // pixels) by CamStartPosSet.
    uint32_t windowWidth = 0, windowHeight = 0;
    uint32_t cropStartX = 0, cropStartY = 0;
};
