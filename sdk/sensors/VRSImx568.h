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

    bool CamResolutionSet() override;

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 16777215;

    // Two line counts of the readout mode, set by CamResolutionSet under programMutex.
    uint32_t modeLines1 = 0x06 + 0x2A + 0x12, modeLines2 = 0x2A;

  protected:
    // The shutter and the sensor's line clock.
    void WriteExposure(const VRSSensorTiming::Result& timing) override;
};
