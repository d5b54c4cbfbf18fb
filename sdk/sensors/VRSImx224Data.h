// Register set-up data of the IMX224 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx224 {

inline constexpr size_t kInitRows = 43;
// The sensor after reset, with one pause after its software reset.
extern const VRSSensorRow kInitProgram[kInitRows];

// Streaming: the standby register after the controller starts and after the FPGA stops.
extern const VRSSensorRow kStart[1];
extern const VRSSensorRow kStop[1];

}  // namespace imx224
