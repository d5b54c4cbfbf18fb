// What the IMX174 does otherwise than the IMX249 in their shared register tables (data/imx249).
#pragma once

#include <cstdint>

namespace imx249 {

// The first register of the readout by bit depth (kDepthRegisters), 8-bit and 16-bit.
inline constexpr uint8_t kImx174First8Bit = 0x10, kImx174First16Bit = 0x11;

}  // namespace imx249
