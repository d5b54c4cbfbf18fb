// Sensor driver of the Sony IMX432 (Hestor-M MAX and MAX PRO): mono, large pixels,
// frame memory; its readout needs a slower line at high gain or low frame rates.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSImx428Map.h"
#include "VRSSensorTiming.h"

class VRSImx432 : public VRSHoldSensor {
  public:
    VRSImx432(int index, uint16_t productID);
    ~VRSImx432() override;

    // FPGA and sensor reset, set-up, then stopped; false when the camera is not open.
    bool CamInit() override;
    // Programming from the core's state: true even when a write fails. A gain that
    // crosses 32 dB programs the exposure again, whose line depends on it.
    bool CamGainSet(unsigned gain) override;
    bool CamResolutionSet() override;

    // The slow readout: above 32 dB of gain or below 85 frames per second.
    bool SlowReadout() const;
    // From exposure, geometry, format, gain and USB budget; sends nothing.
    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = VRSImx428Map::kShutterMax;
    static constexpr unsigned kHighGain = 320;  // 0.1 dB: above it the gain is high

    // The gain is above 32 dB; written by CamGainSet under programMutex.
    bool isHighGain = false;

  protected:
    // The readout's speed with the shutter: the line depends on it.
    void WriteExposure(const VRSSensorTiming::Result& timing) override;
};
