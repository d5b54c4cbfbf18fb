#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "VRSImgSimd.h"

// Runs a test body once with each build of the kernels, narrowest first;
// the builds the processor lacks are skipped.
class EveryBuild : public ::testing::TestWithParam<VrsSimd> {
  protected:
    void SetUp() override {
        if (GetParam() > VrsImagingCpuSimd())
            GTEST_SKIP() << "the processor runs no " << VrsImagingSimdName(GetParam()) << " build";
        prev_ = VrsImagingLimitSimd(GetParam());
        limited_ = true;
    }
    void TearDown() override {
        if (limited_) VrsImagingLimitSimd(prev_);
    }

  private:
    VrsSimd prev_ = VrsSimd::Avx512;
    bool limited_ = false;
};

inline const auto kEveryBuild =
    ::testing::Values(VrsSimd::Baseline, VrsSimd::Sse4, VrsSimd::Avx2, VrsSimd::Avx512);

// gtest's name for a build in test listings and failures
inline void PrintTo(VrsSimd build, std::ostream* os) {
    *os << VrsImagingSimdName(build);
}

inline std::string BuildName(const ::testing::TestParamInfo<VrsSimd>& info) {
    return VrsImagingSimdName(info.param);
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
