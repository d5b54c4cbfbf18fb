// The IMX183's readout modes; its register programs are data (data/imx183).
#pragma once

#include <cstddef>
#include <cstdint>

namespace imx183 {

// Readout modes: the values of registers 0x0004, 0x0005 and 0x0006.
inline constexpr uint16_t kReadoutModeFirst = 0x0004;
inline constexpr size_t kReadoutModeRegisters = 3;
struct ReadoutMode {
    uint8_t values[kReadoutModeRegisters];
};
extern const ReadoutMode kUnbinned8Bit, kUnbinned16Bit, kSensorBin2, kSensorBin3;

}  // namespace imx183
