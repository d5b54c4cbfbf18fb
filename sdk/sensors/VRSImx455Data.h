// Register set-up data of the IMX455 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx455 {

inline constexpr size_t kInitRows = 34;
// The sensor after reset: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

// Readout timing of registers kModeFirst.. for sensor bin 1 or 2, and for bin 3.
inline constexpr uint16_t kModeFirst = 0x0A80;
inline constexpr size_t kModeRegisters = 8;
extern const uint16_t kModeBin12[kModeRegisters];
extern const uint16_t kModeBin3[kModeRegisters];

// ADC set-up: one register list, one value set per readout width.
inline constexpr size_t kAdcRows = 63;
extern const uint16_t kAdcRegisters[kAdcRows];
extern const uint16_t kAdc12Bit[kAdcRows];
extern const uint16_t kAdc16Bit[kAdcRows];

}  // namespace imx455
