// Sensor driver of the Sony IMX662 (Brel-C II, Brel 662M): no sensor binning, frame
// memory in both models, a protected gain-range register.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx662 : public VRSHoldSensor {
  public:
    VRSImx662(int index, uint16_t productID);
    ~VRSImx662() override;

    // Programming from the core's state: true even when a write fails.
    bool CamGainSet(unsigned gain) override;
    bool CamResolutionSet() override;

    // What CamGainSet writes for a gain in 0.1 dB.
    struct GainRegisters {
        uint16_t code;  // 0x3070: 0.3 dB steps
        uint8_t hcg;    // 0x3030
        uint8_t range;  // protected 0x3C45
    };
    static GainRegisters GainRegistersOf(unsigned gain, unsigned hcgGain);

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 1048575;
};
