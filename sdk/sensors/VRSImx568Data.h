// The IMX568's readout line counts; its register tables are data (data/imx568).
#pragma once

#include <cstdint>

namespace imx568 {

// The readout's line counts 0x30E2, 0x30E3, 0x30E6 by sensor bin and bit depth.
struct ModeLines {
    uint8_t first, second, third;
};
extern const ModeLines kLinesBin1[2];  // 8-bit, 16-bit
extern const ModeLines kLinesBin2[2];

}  // namespace imx568
