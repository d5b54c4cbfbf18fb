// Sensor driver of the Sony IMX571 APS-C sensor (Nuvalo PRO models): frame memory,
// sensor binning by 2 and 3, two readout modes, gain ranges behind the protected
// request, and a low power that switches the sensor's analog blocks around it.
#pragma once

#include <cstdint>

#include "VRSLargeSensor.h"

class VRSImx571 : public VRSLargeSensor {
  public:
    VRSImx571(int index, uint16_t productID);
    // Stops the sensor when the camera is open.
    ~VRSImx571() override;

    // Each write and request only while the ones before it succeeded.
    bool CamLowPowerSet(bool on) override;
    // Programming from the core's state: true even when a write fails (gain and offset
    // report a refused write).
    bool CamGainSet(unsigned gain) override;
    bool CamExpTimeSet() override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;

    // From exposure, geometry, format, sensor mode and USB budget; sends nothing.
    VRSSensorTiming::Result ComputeTiming() const;
    // The shutter register's value for the timing.
    uint16_t ShutterValueOf(const VRSSensorTiming::Result& timing) const;
};
