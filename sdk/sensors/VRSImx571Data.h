// Register set-up data of the IMX571 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx571 {

inline constexpr size_t kInitRows = 48;
// The sensor after reset and power-up: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

// Readout set-up from 0x0002: one set for 12-bit readout (every sensor bin, and
// 8-bit output unbinned), one for 16-bit output unbinned.
inline constexpr size_t kReadoutRows = 42;
extern const uint16_t kReadoutRegisters[kReadoutRows];
extern const uint16_t kReadout8Bit[kReadoutRows];   // 0x54 first
extern const uint16_t kReadout16Bit[kReadoutRows];  // 0x80 first

// Around the sensor's low power: the analog blocks off before it, back on after it.
inline constexpr size_t kLowPowerRows = 12;
extern const VRSSensorRow kLowPowerEntry[kLowPowerRows];
extern const VRSSensorRow kLowPowerExit[kLowPowerRows];

}  // namespace imx571
