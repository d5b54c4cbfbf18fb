// The cooling regulation against the virtual camera's thermal model, through the
// public calls. Run it under vrs-virtual; --thermal-speed shortens the wait, though
// the regulation still ticks every 2 s of real time, so speeds far above 1 change
// the loop it regulates:
//
//   vrs-virtual --camera "Merrow 455M PRO" --thermal-speed 1 -- vrs_cooling_bench --speed=1
//
// Figures, in the thermal model's seconds: the time from switching the cooler on to
// staying within 0.5 °C of the target, the largest excursion past the target, and the
// cooler power once settled.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "VRSApi.h"

namespace {

using Clock = std::chrono::steady_clock;
double gSpeed = 1.0;
constexpr int kTarget = 0;

double Read(int id, _VRSConfig config, bool isDouble) {
    _VRSConfigValue v{};
    _VRSBool autoMode = VRS_FALSE;
    if (VRSGetConfig(id, config, &v, &autoMode) != VRS_OK) return NAN;
    return isDouble ? v.floatValue : double(v.intValue);
}

void BM_CoolingSettles(benchmark::State& state) {
    if (VRSGetCameraCount() < 1 || VRSOpenCamera(0) != VRS_OK || VRSInitCamera(0) != VRS_OK) {
        state.SkipWithError("no camera: run under vrs-virtual");
        return;
    }
    for (auto _ : state) {
        _VRSConfigValue target{.intValue = kTarget}, on{.boolValue = VRS_TRUE};
        VRSSetConfig(0, VRS_TARGET_TEMP, target, VRS_FALSE);
        const double start = Read(0, VRS_TEMPERATURE, true);
        const auto begin = Clock::now();
        VRSSetConfig(0, VRS_COOLER_ON, on, VRS_FALSE);
        double settledAt = -1, overshoot = 0;
        Clock::time_point inBandSince{};
        bool inBand = false;
        // Settled: 60 model seconds in the band; give up after two model hours.
        while (std::chrono::duration<double>(Clock::now() - begin).count() * gSpeed < 7200) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const double t = Read(0, VRS_TEMPERATURE, true);
            overshoot = std::max(overshoot, kTarget - t);
            const bool band = std::fabs(t - kTarget) <= 0.5;
            if (band && !inBand) inBandSince = Clock::now();
            inBand = band;
            if (inBand && std::chrono::duration<double>(Clock::now() - inBandSince).count() * gSpeed >= 60) {
                settledAt = std::chrono::duration<double>(inBandSince - begin).count() * gSpeed;
                break;
            }
        }
        state.counters["start_C"] = start;
        state.counters["settle_s"] = settledAt;
        state.counters["overshoot_C"] = overshoot;
        state.counters["power_pct"] = Read(0, VRS_COOL_POWER_PERC, false);
        _VRSConfigValue off{.boolValue = VRS_FALSE};
        VRSSetConfig(0, VRS_COOLER_ON, off, VRS_FALSE);
    }
    VRSCloseCamera(0);
}
BENCHMARK(BM_CoolingSettles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--speed=", 8) == 0) gSpeed = std::atof(argv[i] + 8);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
