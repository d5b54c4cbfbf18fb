// Register set-up data of the IMX174 and IMX249 sensors, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx249 {

inline constexpr size_t kInitRows = 24;
// The sensor after reset: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

// Readout by bit depth: registers, their 8-bit and 16-bit values; the first register
// takes other values on the IMX174.
inline constexpr size_t kDepthRows = 12;
extern const uint16_t kDepthRegisters[kDepthRows];
extern const uint8_t kDepth8Bit[kDepthRows];
extern const uint8_t kDepth16Bit[kDepthRows];
inline constexpr uint8_t kImx174First8Bit = 0x10, kImx174First16Bit = 0x11;

// The IMX249's timing block: one set for short lines, one for long ones.
inline constexpr size_t kBlockRows = 11;
extern const uint16_t kBlockRegisters[kBlockRows];
extern const uint8_t kBlockShortLine[kBlockRows];
extern const uint8_t kBlockLongLine[kBlockRows];

// Streaming: the standby register after the controller starts and after the FPGA stops.
extern const VRSSensorRow kStart[1];
extern const VRSSensorRow kStop[1];

}  // namespace imx249
