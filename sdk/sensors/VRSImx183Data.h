// Register set-up data of the IMX183 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx183 {

inline constexpr size_t kInitRows = 29;
// The sensor after reset: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

// Readout modes: the values of registers 0x0004, 0x0005 and 0x0006.
inline constexpr uint16_t kReadoutModeFirst = 0x0004;
inline constexpr size_t kReadoutModeRegisters = 3;
struct ReadoutMode {
    uint8_t values[kReadoutModeRegisters];
};
extern const ReadoutMode kUnbinned8Bit, kUnbinned16Bit, kSensorBin2, kSensorBin3;

// Streaming: out of standby and the readout started after the controller starts;
// standby after the FPGA stops.
extern const VRSSensorRow kStart[3];
extern const VRSSensorRow kStop[1];

}  // namespace imx183
