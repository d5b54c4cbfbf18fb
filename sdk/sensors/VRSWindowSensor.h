// Base of the Sony IMX664 and IMX678 drivers: sensors with a register hold, binning
// by 2 in the sensor, and a window that CamStartPosSet keeps on the sensor. The two
// differ only in the data of their Variant.
#pragma once

#include <cstdint>
#include <span>

#include "VRSHoldSensor.h"
#include "VRSSensorTiming.h"

class VRSWindowSensor : public VRSHoldSensor {
  public:
    struct Variant {
        std::span<const VRSSensorRow> initProgram;
        uint32_t frameOverhead;  // lines a frame has beyond its window
        int64_t shutterLead, shutterMin;
        // The shortest line, µs: fixed 8-bit and 16-bit floors, and a width term
        // width / rate + add per bit depth; at sensor bin 2 one fixed floor.
        float floor8, floor16, widthRate8, widthAdd8, widthRate16, widthAdd16, floorBin2;
        unsigned hcgBase;     // what the high conversion gain counts from, 0.1 dB
        uint8_t wideAdcMode;  // 0x3022 for 16-bit output unbinned
        bool readoutList;     // the ten-register ADC list
    };

    ~VRSWindowSensor() override;

    // Sensor reset and set-up, then stopped, FPGA reset; false when the camera is not open.
    bool CamInit() override;
    bool CamLowPowerSet(bool on) override;
    // Programming from the core's state: true even when a write fails.
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamExpTimeSet() override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;

    // From exposure, geometry, format and USB budget; sends nothing.
    VRSSensorTiming::Result ComputeTiming() const;

    static constexpr uint32_t kShutterMax = 1048575;

    // The sensor window, sensor pixels before binning; set by CamResolutionSet under
    // programMutex, which CamStartPosSet clamps the start against.
    uint32_t windowWidth = 0, windowHeight = 0;

  protected:
    VRSWindowSensor(int index, uint16_t productID, const Variant& variant);

  private:
    const Variant& variant_;
};
