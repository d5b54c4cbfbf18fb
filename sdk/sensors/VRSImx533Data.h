// Register set-up data of the IMX533 sensor, as the camera maker supplies it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx533 {

inline constexpr size_t kInitRows = 13;
// The sensor after reset: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

// The readout mode: one register list from 0x0001, whose first value names the set.
inline constexpr size_t kReadoutRows = 25;
extern const uint16_t kReadoutRegisters[kReadoutRows];
extern const uint16_t kReadoutBin3[kReadoutRows];           // 0x88
extern const uint16_t kReadoutBin2[kReadoutRows];           // 0x84
extern const uint16_t kReadout8Bit[kReadoutRows];           // 0x80, sensor mode 0
extern const uint16_t kReadout8BitLowNoise[kReadoutRows];   // 0x81, sensor mode 1
extern const uint16_t kReadout16Bit[kReadoutRows];          // 0x40
extern const uint16_t kReadout16BitLowNoise[kReadoutRows];  // 0x41

// ADC set-up from 0x0058: the 16-bit set for 16-bit output unbinned, else the other.
inline constexpr size_t kAdcRows = 44;
extern const uint16_t kAdcRegisters[kAdcRows];
extern const uint16_t kAdc16Bit[kAdcRows];
extern const uint16_t kAdcOther[kAdcRows];

}  // namespace imx533
