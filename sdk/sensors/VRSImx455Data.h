// Register facts of the IMX455 sensor beside its tables (data/imx455).
#pragma once

#include <cstdint>

namespace imx455 {

// The first of the readout timing registers kModeBin12 and kModeBin3 give values for.
inline constexpr uint16_t kModeFirst = 0x0A80;

}  // namespace imx455
