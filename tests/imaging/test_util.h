#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "VRSImgSimd.h"

// Runs a test body once with the AVX2 builds of the kernels (where the
// processor has them) and once with the baseline builds.
class BothBuilds : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { prev_ = VrsImagingSetSimd(GetParam()); }
    void TearDown() override { VrsImagingSetSimd(prev_); }

  private:
    bool prev_ = true;
};

inline std::string BuildName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Avx2" : "Baseline";
}

// Deterministic pseudo-random values.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return (uint32_t)(s >> 16);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

template <class T>
std::vector<T> RandomImage(int w, int h, uint32_t maxValue, uint64_t seed) {
    Rng r(seed);
    std::vector<T> v((size_t)w * h);
    for (auto& x : v) x = (T)r.Below(maxValue + 1);
    return v;
}
