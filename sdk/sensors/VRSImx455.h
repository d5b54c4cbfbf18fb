// Sensor driver of the Sony IMX455 full-frame sensor (Merrow 455C PRO and
// 455M PRO): frame memory in the camera, sensor binning by 2 and 3, two readout
// modes, a high-conversion-gain switch, protected registers, and the long
// exposure with the sensor in low power.
#pragma once

#include <cstdint>

#include "VRSLargeSensor.h"

class VRSImx455 : public VRSLargeSensor {
  public:
    VRSImx455(int index, uint16_t productID);
    // Stops and powers the sensor down when the camera is open.
    ~VRSImx455() override;
    void CamPowerDown() override;

    // Programming from the core's state: true even when a write fails, since a lost
    // camera shows up in the frame thread.
    bool CamGainSet(unsigned gain) override;
    bool CamExpTimeSet() override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;

    // The frame timing that CamExpTimeSet programs and publishes.
    struct Timing {
        float lineTime;             // µs, before rounding to the line clock
        uint32_t linePeriods;       // line clock units per line
        float actualLineTime;       // µs
        uint32_t baseFrameLines;    // lines of a frame without exposure stretch
        uint32_t frameLines;        // lines of the programmed frame
        uint32_t shutterLines;      // frame lines minus exposure lines
        uint16_t shutterValue;      // register value for the shutter
        uint16_t gpifPace;          // FPGA output pacing
        uint32_t frameReadoutTime;  // µs
        float framePeriod;          // µs
        float frameTransferPace;    // bytes per ms
    };
    // From exposure, geometry, format, sensor mode and USB budget; sends nothing.
    Timing ComputeTiming() const;
};
