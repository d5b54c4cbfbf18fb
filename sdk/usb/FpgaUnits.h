// Conversions between the SDK's units and the FPGA's register values.
#pragma once

#include <cstdint>

namespace FpgaUnits {

// White balance gain in 0.01 dB <-> channel gain with 16384 = x1.
uint16_t WbToRaw(int16_t centiDb);
int16_t WbFromRaw(uint16_t raw);

// Cooler and lens heater power in 0.1 % <-> PWM duty 0..255; power grows with
// the square of the duty.
uint8_t PowerToDuty(uint16_t tenthsPercent);
uint16_t PowerFromDuty(uint8_t duty);

// Fan power in % <-> PWM duty 0..255.
uint8_t FanToDuty(uint8_t percent);
uint8_t FanFromDuty(uint8_t duty);

// Exposure in microseconds -> ticks of 6.4 us (single precision, as the FPGA was tuned with).
uint32_t ExposureTicks(uint64_t us);

// Frame length in 32-bit words for register 12.
uint32_t FrameWords(uint32_t width, uint32_t height, bool is16Bit, uint8_t fpgaBinMinus1, bool hdrMerge);

}  // namespace FpgaUnits
