// Register set-up data of the IMX462 and IMX290 sensors, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx462 {

inline constexpr size_t kInitRows = 60;
// The sensor after reset, with one pause after its software reset.
extern const VRSSensorRow kInitProgram[kInitRows];

// Readout by bit depth: registers, and their 8-bit and 16-bit values.
inline constexpr size_t kReadoutRows = 5;
extern const uint16_t kReadoutRegisters[kReadoutRows];
extern const uint8_t kReadout8Bit[kReadoutRows];
extern const uint8_t kReadout16Bit[kReadoutRows];

// Streaming: the standby register written after the controller starts and after the FPGA stops.
extern const VRSSensorRow kStart[1];
extern const VRSSensorRow kStop[1];

}  // namespace imx462
