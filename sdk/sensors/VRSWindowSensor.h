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
    struct Frame {
        uint32_t overhead;  // lines a frame has beyond its window
        int64_t shutterLead, shutterMin;
    };
    // The shortest line, µs: fixed floors for 8-bit and 16-bit output and one for
    // sensor bin 2; with them the width term width / rate + add per bit depth.
    struct Floors {
        float narrow, wide, bin2;
    };
    struct WidthTerm {
        float rate, add;
    };
    struct Adc {
        uint8_t wideMode;  // 0x3022 for 16-bit output unbinned
        bool readoutList;  // the ten-register ADC list
    };
    struct Variant {
        vrs::SensorClass sensorClass;
        std::span<const VRSSensorRow> initProgram;
        Frame frame;
        Floors floors;
        WidthTerm width8, width16;
        unsigned hcgBase;  // what the high conversion gain counts from, 0.1 dB
        Adc adc;
    };

    ~VRSWindowSensor() override;

    bool CamResolutionSet() override;
    VRSSensorTiming::Result ComputeTiming() const override;

    static constexpr uint32_t kShutterMax = 1048575;

  protected:
    VRSWindowSensor(int index, uint16_t productID, const Variant& variant);

  private:
    const Variant variant_;
};
