/*
 * Stateless conversions in which a power or fan setting of 0 stays 0, and a small non-zero one is
 * not rounded down to off by the power pair.
 */
#include "FpgaUnits.h"

#include <algorithm>
#include <cmath>

namespace FpgaUnits {

namespace {
constexpr float kSqrtFullPower = 31.62f;  // sqrt(1000): full power at duty 255
}

uint16_t WbToRaw(int16_t centiDb) {
    // 600 (6 dB) gives 32690; 1200 gives 65225, still within 16 bits.
    return uint16_t(uint32_t(std::pow(10.0, centiDb / 2000.0) * 16384.0));
}

int16_t WbFromRaw(uint16_t raw) {
    if (raw == 0) return -1200;
    const float v = 2000.0f * std::log10(float(raw) / 16386.0f);
    return int16_t(std::clamp(std::trunc(v), -1200.0f, 1200.0f));
}

uint8_t PowerToDuty(uint16_t tenthsPercent) {
    if (tenthsPercent == 0) return 0;
    if (tenthsPercent > 1000) return 255;
    // A power of 250 (25 %) gives duty 127, about half of 255.
    const auto duty = unsigned(std::sqrt(double(tenthsPercent)) / double(kSqrtFullPower) * 255.0);
    return uint8_t(std::clamp(duty, 1u, 255u));
}

uint16_t PowerFromDuty(uint8_t duty) {
    if (duty == 0) return 0;
    const float x = float(duty) * kSqrtFullPower / 255.0f;
    const auto p = unsigned(x * x);
    return uint16_t(std::clamp(p, 1u, 1000u));
}

uint8_t FanToDuty(uint8_t percent) {
    if (percent == 0) return 0;
    // 50 % becomes 127, which FanFromDuty reads back as 49.
    return uint8_t(std::min<unsigned>(percent, 100) * 255 / 100);
}

uint8_t FanFromDuty(uint8_t duty) {
    if (duty == 0) return 0;
    return uint8_t(std::max(duty * 100 / 255, 1));
}

uint32_t ExposureTicks(uint64_t us) {
    const float ticks = float(us) / 6.4f;
    return uint32_t(uint64_t(ticks));
}

uint32_t FrameWords(uint32_t width, uint32_t height, bool is16Bit, uint8_t fpgaBinMinus1, bool hdrMerge) {
    uint32_t words = width * height * (is16Bit ? 2u : 1u) / (hdrMerge ? 8u : 4u);
    if (fpgaBinMinus1) {
        // Divided once per axis: 1920 x 1080 at 16 bits is 1036800 words, and 259200 at bin 2.
        words /= uint32_t(fpgaBinMinus1) + 1;
        words /= uint32_t(fpgaBinMinus1) + 1;
    }
    return words;
}

}  // namespace FpgaUnits
