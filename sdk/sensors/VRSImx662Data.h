// Register set-up data of the IMX662 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx662 {

inline constexpr size_t kInitRows = 89;
// The sensor after reset: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

// Streaming: the standby register after the controller starts and after the FPGA stops.
extern const VRSSensorRow kStart[1];
extern const VRSSensorRow kStop[1];

}  // namespace imx662
