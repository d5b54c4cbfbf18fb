// Register set-up data of the IMX664 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx664 {

inline constexpr size_t kInitRows = 129;
// The sensor after reset: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

}  // namespace imx664
