// Sensor driver of the Sony IMX462 and IMX290 (Brel and Kalmi 462M models, uLIX462C
// with its trigger input): one geometry, two sensors told apart by product ID.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx462 : public VRSHoldSensor {
  public:
    VRSImx462(int index, uint16_t productID);
    ~VRSImx462() override;

    // FPGA and sensor reset, set-up, then stopped; false when the camera is not open.
    bool CamInit() override;
    // Programming from the core's state: true even when a write fails.
    bool CamGainSet(unsigned gain) override;
    bool CamResolutionSet() override;

    // What CamGainSet writes for a gain in 0.1 dB: the code in 0.3 dB steps (0..240)
    // and the high-conversion-gain bits of 0x3009.
    struct GainRegisters {
        uint8_t code;
        uint8_t hcgBits;
    };
    static GainRegisters GainRegistersOf(unsigned gain, unsigned hcgGain);

    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 262143;

    // Both written by the programming operations under programMutex.
    bool isHighBitDepth = false;  // the 12-bit readout for 16-bit output
    uint8_t hcgBits = 0;          // the high-conversion-gain bits 0x3009 shares with the readout depth
};
