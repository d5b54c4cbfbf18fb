// Dead-pixel correction of one full 61-megapixel 16-bit frame, for tables of a
// growing share of dead pixels: the cost per frame follows the listed pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "VRSDPSController.h"

namespace {

constexpr uint32_t kWidth = 9576, kHeight = 6388;

void BM_FixDeadPixels(benchmark::State& state) {
    const double share = double(state.range(0)) / 10000.0;
    std::mt19937 random(3);
    std::bernoulli_distribution dead(share);
    std::vector<uint32_t> positions;
    for (uint32_t p = 0; p < kWidth * kHeight; ++p)
        if (dead(random)) positions.push_back(p);
    std::vector<uint16_t> frame(size_t(kWidth) * kHeight, 1000);
    for (auto _ : state) {
        FixDeadPixByDeadPixelPosTemplate(frame.data(), kWidth, kHeight, true, positions.data(),
                                         uint32_t(positions.size()), true, 16);
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["dead"] = double(positions.size());
    state.counters["ns_per_dead"] = benchmark::Counter(double(positions.size()) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Shares in units of 0.01 %: 0.01 %, 0.1 %, 1 %, 10 %.
BENCHMARK(BM_FixDeadPixels)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
