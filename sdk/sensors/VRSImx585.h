// Sensor driver of the Sony IMX585 (Fennic and Lusk 585M models): sensor binning by
// 2, frame memory in every model, and with FPGA version 17 or later the HDR mode
// (sensor mode 2 with 16-bit output), in which the sensor reads each frame twice and
// the FPGA merges the two readouts.
#pragma once

#include <cstdint>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSImx585 : public VRSHoldSensor {
  public:
    VRSImx585(int index, uint16_t productID);
    ~VRSImx585() override;

    void CamAttributesInit() override;
    // FPGA and sensor reset, set-up, then stopped; false when the camera is not open.
    bool CamInit() override;
    // Programming from the core's state: true even when a write fails, since a lost
    // camera shows up in the frame thread.
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamResolutionSet() override;

    // What CamGainSet writes for a gain in 0.1 dB.
    struct GainRegisters {
        uint16_t code;  // 0x306C: 0.3 dB steps
        uint8_t hcg;    // 0x3030: high conversion gain
        uint8_t fine;   // 0x423D: 0x80 + 2 per step of the fine stage
    };
    static GainRegisters GainRegistersOf(unsigned gain, bool hdr, unsigned hcgGain);

    // From exposure, geometry, format, sensor mode and USB budget; sends nothing.
    VRSSensorTiming::Result ComputeTiming() const override;

    // Sensor mode 2 with 16-bit output: two readouts per frame.
    bool IsHdr() const { return sensorModeId == 2 && is16Bit; }

    static constexpr uint32_t kShutterMax = 1048572;
};
