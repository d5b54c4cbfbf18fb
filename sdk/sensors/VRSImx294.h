// Sensor driver of the Sony IMX294 (colour, Tevrin-C PRO) and IMX492 (mono, Tevrin-M
// PRO): one die, read out by the IMX492 with sensor bin 2 unless the user bins by 1 or
// 3. Both count their frames in line pairs whenever the bin-2 register set is loaded.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx294 : public VRSHoldSensor {
  public:
    VRSImx294(int index, uint16_t productID);
    ~VRSImx294() override;

    void CamAttributesInit() override;
    // Sensor reset and set-up, then stopped, FPGA reset; false when the camera is not open.
    bool CamInit() override;
    bool CamLowPowerSet(bool on) override;
    // Programming from the core's state: true even when a write fails.
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;
    // The IMX492's floor while it reads out unbinned.
    unsigned GainInForce() override;

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 0xFFFF;
    // The IMX492 reads out unbinned with a gain no lower than this (0.1 dB).
    static constexpr unsigned kUnbinnedGainFloor = 110;

    // Vertical window lines chosen by CamResolutionSet: the frame's base. Under programMutex.
    uint32_t windowLines = 0;
    // The IMX492's bin-2 register set is loaded (the IMX294 reads out with it always).
    bool isSensorBin2 = false;

  protected:
    // The lines the frame adds beyond its base, the shutter and the line clock.
    void WriteExposure(const VRSSensorTiming::Result& timing) override;

  private:
    bool IsImx492() const;
    // Frames in line pairs: the IMX294, and the IMX492 at sensor bin 2.
    bool InPairs() const { return !IsImx492() || isSensorBin2; }
    void WriteList(const uint16_t* registers, const uint8_t* values, size_t rows);
};
