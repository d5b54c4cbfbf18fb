// Sensor driver of the Sony IMX533 square sensor (Galvo, Rosk and ZRN models):
// frame memory, sensor binning by 2 and 3, two readout modes, gain ranges behind
// the protected request, the long exposure in low power. Older FPGA images need a
// longer long-exposure threshold, an earlier wake and slower lines.
#pragma once

#include <cstdint>

#include "VRSLargeSensor.h"

class VRSImx533 : public VRSLargeSensor {
  public:
    VRSImx533(int index, uint16_t productID);
    // Stops the sensor when the camera is open.
    ~VRSImx533() override;

    // Programming from the core's state: true even when a write fails (gain and offset
    // report a refused write).
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamExpTimeSet() override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;
    // °C, or -300 when the controller cannot be read; also the humidity and, on a
    // camera whose firmware regulates, the firmware's cooler, fan and heater state.
    float CamTemperatureGet() override;

    // FPGA images before this one have the slower timing.
    static constexpr uint8_t kFpgaTimingVersion = 30;

    // From exposure, geometry, format, sensor mode, FPGA version and USB budget; sends nothing.
    VRSSensorTiming::Result ComputeTiming() const;
    // The shutter register's value for the timing.
    uint16_t ShutterValueOf(const VRSSensorTiming::Result& timing) const;

  protected:
    void ApplyFpgaVersionRules();
};
