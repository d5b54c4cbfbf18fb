// Sensor driver of the Sony IMX183 (VRS183C, VRS183M): a large-format sensor with
// low register addresses and no register hold, binning by 2 and 3 in the sensor, and
// whole lines read out, so that the FPGA cuts the horizontal window.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx183 : public VRSHoldSensor {
  public:
    VRSImx183(int index, uint16_t productID);
    ~VRSImx183() override;

    bool CamLowPowerSet(bool on) override;
    // Gain and offset report a write the sensor refused; the rest of the programming is
    // true even when a write fails, since a lost camera shows up in the frame thread.
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;

    // From exposure, geometry, format, USB budget and windowLines; sends nothing.
    VRSSensorTiming::Result ComputeTiming() const override;
    // The window's sensor lines for the current bin and height; sends nothing.
    uint32_t WindowLinesFor() const;
    // The gain register's code for a gain in 0.1 dB.
    static uint16_t GainCode(unsigned gain);

    static constexpr uint32_t kShutterMax = 65535;
    // Lines the sensor's frame counts: the window ends at most here.
    static constexpr uint32_t kSensorLines = 3694;
    static constexpr uint32_t kMinWindowLines = 1848;

    // Sensor lines of the vertical window, set by CamResolutionSet under programMutex;
    // the frame is counted from it and the window start is kept within it.
    uint32_t windowLines = kMinWindowLines;
};
