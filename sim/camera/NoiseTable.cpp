/*
 * Adds repeatable noise to a frame's payload. The constructor fills a table with normal values
 * from the seed; apply first works out a deviation for each possible pixel value, then multiplies
 * it by a table entry picked by pixel and frame. Since apply changes no member, frames can be
 * processed in any order with the same result.
 */
#include "NoiseTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrs::sim {

namespace {

uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

NoiseTable::NoiseTable(uint32_t seed) : seed_(seed), normal_(kSize) {
    uint64_t state = mix(uint64_t{seed} + 0x51ED270B27A1C3E5ull);
    auto uniform = [&] {
        state = mix(state + 0x9E3779B97F4A7C15ull);
        // The top 53 bits plus a half, scaled to the unit interval: the result is never 0, which
        // keeps the logarithm below finite.
        return (double(state >> 11) + 0.5) * (1.0 / 9007199254740992.0);
    };
    for (size_t i = 0; i < kSize; i += 2) {
        // Box-Muller: two uniform draws give two independent normal values, hence the step of 2
        // over an even kSize.
        const double r = std::sqrt(-2.0 * std::log(uniform())), a = 2 * std::numbers::pi * uniform();
        // The clamp keeps the product within int16_t: 7.9 * 4096 is about 32358.
        normal_[i] = int16_t(std::clamp(r * std::cos(a), -7.9, 7.9) * kNormalScale);
        normal_[i + 1] = int16_t(std::clamp(r * std::sin(a), -7.9, 7.9) * kNormalScale);
    }
}

std::vector<int32_t> NoiseTable::deviations(const ReadoutSettings& s, double k) {
    const double readNoise = (s.lowNoise ? 1.6 : 3.2) * (s.highConversionGain ? 0.5 : 1.0);
    const double scale = s.is16Bit ? 1.0 : 256.0;  // output unit in 16-bit ADU
    const double n = double(s.fpgaBin) * s.fpgaBin;
    std::vector<int32_t> d(s.is16Bit ? 65536 : 256);
    for (size_t v = 0; v < d.size(); ++v) {
        // The mean of the pixels behind one value, in 16-bit ADU.
        const double mean = (s.sum ? v / n : double(v)) * scale;
        // Values at or below the black level hold no electrons, so only read noise remains.
        const double electrons = std::max(0.0, mean - s.blackLevel) / k;
        // Shot noise variance equals the electron count, so it adds to the squared read noise.
        // Dividing by hwBin treats a binned pixel as the mean of hwBin squared pixels.
        const double one = k * std::sqrt(electrons + readNoise * readNoise) / std::max(1u, s.hwBin);
        // Summing n pixels multiplies the deviation by the root of n, averaging divides by it. In
        // 16 bits, 1000 above black with k = 1, read noise 3.2 and no binning gives 31.78, stored
        // as 8136; averaging at FPGA bin 2 halves that to 4068.
        d[v] = int32_t(std::min(65535.0, 256 * one * (s.sum ? std::sqrt(n) : 1.0 / std::sqrt(n)) / scale));
    }
    return d;
}

void NoiseTable::apply(uint8_t* payload, size_t bytes, const ReadoutSettings& s, double k,
                       uint32_t frameNumber) const {
    const std::vector<int32_t> d = deviations(s, k);
    const size_t offset = mix(uint64_t{seed_} << 32 | frameNumber);
    const int limit = s.is16Bit ? 65535 : 255;
    const int mask = s.is16Bit ? s.adcMask() : 0xFFFF;
    // z × d is in 1/(256 × kNormalScale) output units: a shift, rounding half up.
    constexpr int kShift = 8 + 12;
    static_assert(kNormalScale == 1 << 12);
    auto noisy = [&](int v, size_t pixel) {
        // The index wraps by masking, which works only while kSize is a power of two.
        const int64_t n = int64_t{normal_[(pixel + offset) & (kSize - 1)]} * d[size_t(v)];
        const int delta = int((n + (int64_t{1} << (kShift - 1))) >> kShift);
        // Masking comes last so that noise cannot set bits the ADC mask excludes.
        return std::clamp(v + delta, 0, limit) & mask;
    };
    if (s.is16Bit) {
        // An odd last byte is left as it is.
        for (size_t i = 0; i + 2 <= bytes; i += 2) {
            const int v = payload[i] | payload[i + 1] << 8;
            if (v == 0) continue;  // off the sensor or padding
            const int r = noisy(v, i / 2);
            payload[i] = uint8_t(r);
            payload[i + 1] = uint8_t(r >> 8);
        }
    } else {
        for (size_t i = 0; i < bytes; ++i)
            if (payload[i] != 0) payload[i] = uint8_t(noisy(payload[i], i));
    }
}

}  // namespace vrs::sim
