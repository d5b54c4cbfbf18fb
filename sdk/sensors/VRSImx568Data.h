// Register set-up data of the IMX568 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx568 {

inline constexpr size_t kInitRows = 68;
// The sensor after reset: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

// Readout mode by sensor bin: registers 0x303C, 0x30E5, 0x323E, 0x3521, 0x3546.
inline constexpr size_t kBinRows = 5;
extern const uint16_t kBinRegisters[kBinRows];
extern const uint8_t kBin1[kBinRows];
extern const uint8_t kBin2[kBinRows];

// The readout's line counts 0x30E2, 0x30E3, 0x30E6 by sensor bin and bit depth.
struct ModeLines {
    uint8_t first, second, third;
};
extern const ModeLines kLinesBin1[2];  // 8-bit, 16-bit
extern const ModeLines kLinesBin2[2];

// Streaming: the standby register after the controller starts and after the FPGA stops.
extern const VRSSensorRow kStart[1];
extern const VRSSensorRow kStop[1];

}  // namespace imx568
