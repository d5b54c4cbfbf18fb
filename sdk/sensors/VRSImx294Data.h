// Register set-up data of the IMX294 and IMX492 sensors, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx294 {

inline constexpr size_t kInitRows = 92;
// The sensor after power-up, both sensors alike.
extern const VRSSensorRow kInitProgram[kInitRows];

// The readout-mode lists: one register list with its value sets.
inline constexpr size_t kModeRows = 96, kReadoutRows = 21, kDepthRows = 9;
// From 0x3278: the set the IMX492 reads out with at sensor bin 2 (the IMX294's
// own), and its unbinned set.
extern const uint16_t kModeRegisters[kModeRows];
extern const uint8_t kModeBin2[kModeRows];
extern const uint8_t kModeUnbinned[kModeRows];
// From 0x3047: set 1 and set 2.
extern const uint16_t kReadoutRegisters[kReadoutRows];
extern const uint8_t kReadoutSets[2][kReadoutRows];
// From 0x3004: sets 1 and 2 (8-bit, 16-bit) of the IMX294 and the binned IMX492, sets 3
// and 4 of the unbinned IMX492.
extern const uint16_t kDepthRegisters[kDepthRows];
extern const uint8_t kDepthSets[4][kDepthRows];

// Streaming: before the controller starts, after it, after the FPGA stops and after
// the controller stops.
extern const VRSSensorRow kBeforeStart[1];
extern const VRSSensorRow kStart[4];
extern const VRSSensorRow kStop[3];
extern const VRSSensorRow kAfterStop[1];

}  // namespace imx294
