// Register set-up data of the IMX464 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx464 {

inline constexpr size_t kInitRows = 87;
// The sensor after reset, with one pause after its reset.
extern const VRSSensorRow kInitProgram[kInitRows];

// Streaming: the sensor's restart and standby after the controller starts; standby
// after the FPGA stops.
extern const VRSSensorRow kStart[3];
extern const VRSSensorRow kStop[1];

}  // namespace imx464
