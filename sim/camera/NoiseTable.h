// Shot and read noise, cheap enough for every frame of a full-size video: a table
// of standard normal values drawn once from the seed, read at pixel index plus a
// per-frame offset, scaled by the deviation that each delivered value calls for.
// So a frame's noise is a function of (seed, frame number, pixel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ReadoutSettings.h"

namespace vrs::sim {

class NoiseTable {
  public:
    static constexpr size_t kSize = size_t{1} << 20;
    static constexpr int kNormalScale = 4096;

    explicit NoiseTable(uint32_t seed);

    // Adds noise to a payload of `settings` in place; `aduPerElectron` is the gain.
    void apply(uint8_t* payload, size_t bytes, const ReadoutSettings& settings, double aduPerElectron,
               uint32_t frameNumber) const;

  private:
    // Deviation of a delivered value, for every possible value, in 1/256 output units.
    static std::vector<int32_t> deviations(const ReadoutSettings& settings, double aduPerElectron);

    uint32_t seed_;
    std::vector<int16_t> normal_;  // standard normal × kNormalScale
};

}  // namespace vrs::sim
