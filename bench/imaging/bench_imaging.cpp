// Image pipeline benchmarks: each kernel of sdk/imaging beside the peer a user
// would reach for, on one 6248 x 4176 (26 MP) frame, single-threaded, in one
// run, and the demosaic at 1, 2, 4, 8 and all threads beside OpenCV and a copy
// at the same thread count. After the Google Benchmark table a summary gives
// megapixels per second and the ratio of ours to each peer (median of the
// repetitions).
//
//   bench_imaging [--verify-only] [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// Before anything is timed, both sides of every ratio are run on the benchmark's
// frame and must give the same output; a difference ends the run with status 1.
#include <benchmark/benchmark.h>
#include <dc1394/conversions.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ProcessFigures.h"
#include "VRSBayer.h"
#include "VRSFrameCopy.h"
#include "VRSImgProcess.h"
#include "VRSImgSimd.h"
#include "VRSWorkerPool.h"
#include "ZRN_NoiseRemoval.h"

namespace {

using vrs::bench::CpuSeconds;
using vrs::bench::ThreadCount;

constexpr int kW = 6248, kH = 4176;
// Widening kW before the multiplication makes the product a size_t, as the buffer sizes and loops
// need.
constexpr size_t kPixels = (size_t)kW * kH;
constexpr double kMP = kPixels / 1e6;

// ---------------------------------------------------------------------------
// Frames: a synthetic sky. Background 1500 ADU with noise of about 20 ADU,
// a few thousand stars and 0.05 % hot pixels; the 8-bit mosaic is the same
// sky scaled into bytes.

struct Frames {
    std::vector<uint16_t> raw16;  // 16-bit colour mosaic
    std::vector<uint8_t> raw8;    // 8-bit colour mosaic
    // Builds the sky in float, so that stars and hot pixels can pile up beyond the 16-bit range,
    // and converts it to both mosaics at the end.
    Frames() : raw16(kPixels), raw8(kPixels) {
        // The fixed seed gives the same frames on every run, so results can be compared. It must
        // not be zero, because a xorshift generator stays at zero for good.
        uint64_t s = 0x9E3779B97F4A7C15ull;
        auto rnd = [&]() {
            s ^= s << 13, s ^= s >> 7, s ^= s << 17;
            return s;
        };
        // Keeps the top 53 bits and divides by 2^53, which gives a double from 0 up to but not
        // including 1.
        auto unif = [&]() { return (rnd() >> 11) * (1.0 / 9007199254740992.0); };
        std::vector<float> sky(kPixels);
        for (size_t i = 0; i < kPixels; ++i) {
            // Four uniform values sum to a mean of 2 with a variance of 4/12, a deviation of about
            // 0.577; times 34.6 that is roughly 20, and no sample strays more than 69.2 from the
            // background.
            const double n = (unif() + unif() + unif() + unif() - 2.0) * 34.6;  // ~20 ADU rms
            sky[i] = (float)(1500.0 + n);
        }
        // Each star is a Gaussian with a peak of 2000 to 52000 and a sigma of 1 to 3 pixels, drawn
        // in a 17 x 17 window around its centre. Parts outside the frame are skipped, and
        // overlapping stars add up.
        for (int k = 0; k < 4000; ++k) {
            const int cx = (int)(unif() * kW), cy = (int)(unif() * kH);
            const double peak = 2000.0 + unif() * 50000.0, sig = 1.0 + unif() * 2.0;
            for (int dy = -8; dy <= 8; ++dy)
                for (int dx = -8; dx <= 8; ++dx) {
                    const int x = cx + dx, y = cy + dy;
                    if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
                    sky[(size_t)y * kW + x] +=
                        (float)(peak * std::exp(-(dx * dx + dy * dy) / (2 * sig * sig)));
                }
        }
        // Makes 13,045 draws. A pixel drawn twice is raised twice, so the number of distinct hot
        // pixels can be slightly lower.
        for (size_t k = 0; k < kPixels / 2000; ++k) sky[rnd() % kPixels] += 20000.0f;
        for (size_t i = 0; i < kPixels; ++i) {
            // The clamp has to come before the cast, because converting an out-of-range float to
            // uint16_t is undefined.
            const float v = std::min(std::max(sky[i], 0.0f), 65535.0f);
            raw16[i] = (uint16_t)v;
            // The background of 1500 becomes about 93, and everything from 4080 up saturates at
            // 255, which includes every hot pixel.
            raw8[i] = (uint8_t)std::min(255.0f, v / 16.0f);
        }
    }
};

// Built on the first call and shared read-only afterwards. Benchmarks that work in place take
// their own copy.
const Frames& TheFrames() {
    static const Frames f;
    return f;
}

// The demosaic's input comes from a ring of three frames, as the pipeline's does
// (its frame ring has three slots), so that every side reads its input from
// memory: with one frame, a kernel that streams its output around the cache
// (ours) would find the frame still cached on the next run, and one that writes
// through the cache (OpenCV's) would not.
class InputRing {
  public:
    explicit InputRing(const std::vector<uint8_t>& frame) {
        for (auto& f : frames_) f = frame;
    }
    uint8_t* Next() {
        uint8_t* p = frames_[next_].data();
        next_ = (next_ + 1) % 3;
        return p;
    }

  private:
    std::vector<uint8_t> frames_[3];
    int next_ = 0;
};

InputRing& Mosaics() {
    static InputRing ring(TheFrames().raw8);
    return ring;
}

// kIsRate divides the total by the elapsed time, which is wall time for the benchmarks registered
// with UseRealTime. Megapixels are counted per iteration whatever the pixel depth or output
// format.
void SetRate(benchmark::State& st) {
    st.counters["MP/s"] = benchmark::Counter(kMP * (double)st.iterations(), benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------------------
// memory-bandwidth limit

void BM_Memcpy8(benchmark::State& st) {
    std::vector<uint8_t> src(TheFrames().raw8), dst(kPixels);
    for (auto _ : st) {
        std::memcpy(dst.data(), src.data(), kPixels);
        // Together with ClobberMemory this makes the copy observable, so the optimiser cannot drop
        // it.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

void BM_Memcpy16(benchmark::State& st) {
    std::vector<uint16_t> src(TheFrames().raw16), dst(kPixels);
    for (auto _ : st) {
        // Twice the bytes of BM_Memcpy8 for the same pixel count, so at equal memory bandwidth the
        // MP/s figure is half as high.
        std::memcpy(dst.data(), src.data(), kPixels * 2);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

// ---------------------------------------------------------------------------
// demosaic

void BM_Ours_RGB24(benchmark::State& st) {
    std::vector<uint8_t> dst(kPixels * 3);
    VRSImgProcess ip;
    for (auto _ : st) {
        if (!ip.ConvertColorBayer(Mosaics().Next(), dst.data(), kW, kH, VRSImgProcess::BAYER_BG, false, false,
                                  VRSImgProcess::CS_RGB24))
            st.SkipWithError("ConvertColorBayer failed");
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

// Our kernels limited to one build (registered in main for each build the
// processor runs).
void OursBuild(benchmark::State& st, VrsSimd build, void (*bench)(benchmark::State&)) {
    // The call returns the previous limit, which is put back afterwards so that later benchmarks
    // are not held to this build.
    const VrsSimd prev = VrsImagingLimitSimd(build);
    bench(st);
    VrsImagingLimitSimd(prev);
}

// BENCHMARK registers a function that takes only the state, hence this wrapper. PrintSummary looks
// the result up under this function's name.
void BM_OursBaseline_RGB24(benchmark::State& st) {
    OursBuild(st, VrsSimd::Baseline, BM_Ours_RGB24);
}

// OpenCV with its own vector code switched off (cv::setUseOptimized(false)).
void Unoptimised(benchmark::State& st, void (*bench)(benchmark::State&)) {
    // The switch is global to OpenCV, so the old setting is restored for the benchmarks that
    // follow.
    const bool prev = cv::useOptimized();
    cv::setUseOptimized(false);
    bench(st);
    cv::setUseOptimized(prev);
}

// OpenCV names a mosaic by the 2 x 2 block that starts at the second row and
// column, we by the one at the origin: our BAYER_BG is its BayerRG. The start-up
// checks prove the two give the same bytes.
void BM_OpenCV_BayerRG2BGR(benchmark::State& st) {
    cv::Mat dst(kH, kW, CV_8UC3);
    for (auto _ : st) {
        cv::cvtColor(cv::Mat(kH, kW, CV_8UC1, Mosaics().Next()), dst, cv::COLOR_BayerRG2BGR);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

void BM_DC1394_Bilinear(benchmark::State& st) {
    std::vector<uint8_t> dst(kPixels * 3);
    for (auto _ : st) {
        dc1394_bayer_decoding_8bit(Mosaics().Next(), dst.data(), kW, kH, DC1394_COLOR_FILTER_BGGR,
                                   DC1394_BAYER_METHOD_BILINEAR);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

void BM_Ours_Mono8(benchmark::State& st) {
    std::vector<uint8_t> dst(kPixels);
    VRSImgProcess ip;
    for (auto _ : st) {
        if (!ip.ConvertColorBayer(Mosaics().Next(), dst.data(), kW, kH, VRSImgProcess::BAYER_BG, false, false,
                                  VRSImgProcess::CS_MONO8))
            st.SkipWithError("ConvertColorBayer failed");
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

void BM_OursBaseline_Mono8(benchmark::State& st) {
    OursBuild(st, VrsSimd::Baseline, BM_Ours_Mono8);
}

void BM_OpenCV_BayerRG2GRAY(benchmark::State& st) {
    cv::Mat dst(kH, kW, CV_8UC1);
    for (auto _ : st) {
        cv::cvtColor(cv::Mat(kH, kW, CV_8UC1, Mosaics().Next()), dst, cv::COLOR_BayerRG2GRAY);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

// All cores: our worker pool at its default size beside OpenCV at its own default.
template <void (*Bench)(benchmark::State&)>
void AllCores(benchmark::State& st) {
    // Raises both libraries' thread counts whichever one Bench uses, and restores both afterwards,
    // because the other benchmarks count on the single thread set up in main. Bench is a template
    // parameter so that each instance has the signature BENCHMARK expects; arguments still reach
    // it through the state.
    VRSWorkerPool& pool = VRSWorkerPool::Instance();
    const int ours = pool.SetThreads(VRSWorkerPool::DefaultThreads());
    const int theirs = cv::getNumThreads();
    cv::setNumThreads(-1);  // OpenCV's default: every core
    Bench(st);
    // The pool's size while it ran, not the one it goes back to.
    st.counters["threads"] = pool.Threads();
    cv::setNumThreads(theirs);
    pool.SetThreads(ours);
}

// ---------------------------------------------------------------------------
// flips, both in place: the pipeline flips the frame where it lies, and cv::flip
// is given the same buffer as source and destination, so neither side pays for a
// second buffer the other does not touch

struct FlipArg {
    bool h, v;
    // cv::flip takes a positive code for a left-right flip, 0 for a top-bottom flip and a negative
    // code for both.
    int cvCode;
};
// The benchmark argument indexes this table, and flipNames in PrintSummary follows the same order,
// so the two must change together.
const FlipArg kFlips[3] = {{true, false, 1}, {false, true, 0}, {true, true, -1}};

void BM_Ours_Flip16(benchmark::State& st) {
    const FlipArg f = kFlips[st.range(0)];
    // A private copy, as the flip overwrites its input. Each iteration flips the result of the one
    // before, so the picture alternates between two states while the amount of work stays the
    // same.
    std::vector<uint16_t> buf(TheFrames().raw16);
    VRSImgProcess ip;
    for (auto _ : st) {
        ip.FlipImage(reinterpret_cast<unsigned char*>(buf.data()), kW, kH, true, f.h, f.v);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

void BM_OpenCV_Flip16(benchmark::State& st) {
    const FlipArg f = kFlips[st.range(0)];
    std::vector<uint16_t> buf(TheFrames().raw16);
    cv::Mat m(kH, kW, CV_16UC1, buf.data());
    for (auto _ : st) {
        cv::flip(m, m, f.cvCode);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

void BM_Ours_Flip8(benchmark::State& st) {
    const FlipArg f = kFlips[st.range(0)];
    std::vector<uint8_t> buf(TheFrames().raw8);
    VRSImgProcess ip;
    for (auto _ : st) {
        ip.FlipImage(buf.data(), kW, kH, false, f.h, f.v);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

void BM_OpenCV_Flip8(benchmark::State& st) {
    const FlipArg f = kFlips[st.range(0)];
    std::vector<uint8_t> buf(TheFrames().raw8);
    cv::Mat m(kH, kW, CV_8UC1, buf.data());
    for (auto _ : st) {
        cv::flip(m, m, f.cvCode);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

// ---------------------------------------------------------------------------
// host binning, 2 x 2 of the 26 MP 16-bit frame (in place; the rate counts
// input megapixels, the frame the kernel reads)

void BM_Ours_Bin2_16(benchmark::State& st) {
    const bool colour = st.range(0) != 0;
    std::vector<uint16_t> buf(TheFrames().raw16);
    VRSImgProcess ip;
    for (auto _ : st) {
        // The size passed is that of the binned result, 3124 x 2088. The buffer is not refilled
        // between iterations, so later passes read values that earlier ones wrote, over the same
        // area.
        ip.MakeImageBin(reinterpret_cast<unsigned char*>(buf.data()), kW / 2, kH / 2, 2, true, colour);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

// ---------------------------------------------------------------------------
// noisy-point removal of the 16-bit frame; the frame is restored (untimed)
// before every run, so each run corrects the same hot pixels

void BM_Ours_NoiseRemoval16(benchmark::State& st) {
    const bool colour = st.range(0) != 0;
    std::vector<uint16_t> buf(kPixels);
    // Declared before proc, and so destroyed after it, because proc is given this pointer as its
    // working buffer.
    std::unique_ptr<uint16_t[]> work(new uint16_t[kPixels]);
    auto proc = std::make_unique<ZRN_NoiseRemoval::NoisyPointProc>();
    // Both ProcParamSet and ImgProc take the height before the width, the reverse of the
    // VRSImgProcess calls.
    proc->ProcParamSet(ZRN_NoiseRemoval::MODE_MEDIAN_3X3, ZRN_NoiseRemoval::MODE_MEDIAN_3X3, 0.01f, kH, kW,
                       work.get());
    int corrected = 0;
    for (auto _ : st) {
        // ImgProc corrects the frame in place, so without a fresh copy the second iteration would
        // find the hot pixels already gone. The pause keeps that copy out of the measured time.
        st.PauseTiming();
        std::memcpy(buf.data(), TheFrames().raw16.data(), kPixels * 2);
        st.ResumeTiming();
        corrected = proc->ImgProc(kH, kW, true, 16, colour, buf.data());
        benchmark::ClobberMemory();
    }
    // The count from the last iteration, not a sum over all of them.
    st.counters["corrected"] = corrected;
    SetRate(st);
}

void BM_OursBaseline_NoiseRemoval16(benchmark::State& st) {
    OursBuild(st, VrsSimd::Baseline, BM_Ours_NoiseRemoval16);
}

// Filters into a separate buffer, so the source keeps its hot pixels and needs no restoring
// between iterations.
void BM_OpenCV_MedianBlur3_16(benchmark::State& st) {
    cv::Mat src(kH, kW, CV_16UC1, const_cast<uint16_t*>(TheFrames().raw16.data())), dst(kH, kW, CV_16UC1);
    for (auto _ : st) {
        cv::medianBlur(src, dst, 3);
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

// ---------------------------------------------------------------------------
// Thread scaling: ours with the pool at N threads beside OpenCV at N threads, and
// the memory limit at N threads: a copy split by the same pool that moves as many
// bytes as the kernel does (RGB24 reads one byte a pixel and writes three, a copy
// of two bytes a pixel reads and writes four; grey reads one and writes one).

// The pool and OpenCV at n threads for one benchmark, and back afterwards.
class ThreadsFor {
  public:
    explicit ThreadsFor(int n)
        : ours_(VRSWorkerPool::Instance().SetThreads(n)), theirs_(cv::getNumThreads()) {
        cv::setNumThreads(n);
    }
    ~ThreadsFor() {
        cv::setNumThreads(theirs_);
        VRSWorkerPool::Instance().SetThreads(ours_);
    }
    ThreadsFor(const ThreadsFor&) = delete;
    ThreadsFor& operator=(const ThreadsFor&) = delete;

  private:
    int ours_, theirs_;
};

// The copy with the C library's memcpy, or streamed around the cache as the
// pipeline copies a frame larger than the cache (VrsCopyFrame): the table's
// bandwidth limit is the faster of the two. (The C library streams only above
// what it takes for the cache's size, under some hypervisors the host's.)
void BM_PoolCopy(benchmark::State& st, size_t bytesPerPixel, bool stream) {
    const size_t row = kW * bytesPerPixel;
    // From a ring of three sources, as the kernels read theirs.
    std::vector<uint8_t> srcs[3] = {std::vector<uint8_t>(row * kH, 1), std::vector<uint8_t>(row * kH, 2),
                                    std::vector<uint8_t>(row * kH, 3)};
    std::vector<uint8_t> dst(row * kH);
    const uint8_t* src = nullptr;
    auto band = [&](int begin, int end) {
        if (stream)
            VrsCopyFrame(dst.data() + row * begin, src + row * begin, row * (end - begin), true);
        else
            std::memcpy(dst.data() + row * begin, src + row * begin, row * (end - begin));
    };
    int next = 0;
    for (auto _ : st) {
        src = srcs[next].data();
        next = (next + 1) % 3;
        VRSWorkerPool::Instance().ParallelFor(0, kH, 16, band);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetRate(st);
}

void BM_PoolCopy16(benchmark::State& st) {
    BM_PoolCopy(st, 2, false);
}
void BM_PoolCopy8(benchmark::State& st) {
    BM_PoolCopy(st, 1, false);
}
void BM_PoolStreamCopy16(benchmark::State& st) {
    BM_PoolCopy(st, 2, true);
}
void BM_PoolStreamCopy8(benchmark::State& st) {
    BM_PoolCopy(st, 1, true);
}

// One build of ours at all threads: where memory, not the instructions, sets the
// pace, how close the narrower builds come to the widest.
void OursBuildAllThreads(benchmark::State& st, VrsSimd build, void (*bench)(benchmark::State&)) {
    const ThreadsFor threads(VRSWorkerPool::DefaultThreads());
    OursBuild(st, build, bench);
    st.counters["threads"] = VRSWorkerPool::Instance().Threads();
}

// Every benchmark of the table reports the threads both sides had.
void AtThreads(benchmark::State& st, void (*bench)(benchmark::State&)) {
    const ThreadsFor threads((int)st.range(0));
    bench(st);
    st.counters["threads"] = VRSWorkerPool::Instance().Threads();
    st.counters["opencv_threads"] = cv::getNumThreads();
}

std::vector<int> ThreadCounts() {
    std::vector<int> counts;
    for (const int n : {1, 2, 4, 8})
        if (n < VRSWorkerPool::DefaultThreads()) counts.push_back(n);
    counts.push_back(VRSWorkerPool::DefaultThreads());
    return counts;
}

struct ScaledKernel {
    const char* name;
    void (*bench)(benchmark::State&);
};
constexpr ScaledKernel kScaled[] = {
    {"BM_Threads_Ours_RGB24", BM_Ours_RGB24}, {"BM_Threads_OpenCV_BayerRG2BGR", BM_OpenCV_BayerRG2BGR},
    {"BM_Threads_Copy16", BM_PoolCopy16},     {"BM_Threads_StreamCopy16", BM_PoolStreamCopy16},
    {"BM_Threads_Ours_Mono8", BM_Ours_Mono8}, {"BM_Threads_OpenCV_BayerRG2GRAY", BM_OpenCV_BayerRG2GRAY},
    {"BM_Threads_Copy8", BM_PoolCopy8},       {"BM_Threads_StreamCopy8", BM_PoolStreamCopy8},
};

// ---------------------------------------------------------------------------
// Summary: median real time of each benchmark -> MP/s and ratios.

constexpr VrsSimd kBuilds[] = {VrsSimd::Baseline, VrsSimd::Sse4, VrsSimd::Avx2, VrsSimd::Avx512};

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // A failed run stores no time, so Sec yields 0 for it and Line leaves it out.
            if (r.error_occurred) continue;
            std::string name = r.run_name.str();
            // UseRealTime appends this suffix to the name. Removing it turns
            // "BM_Ours_Flip16/0/real_time" into "BM_Ours_Flip16/0", the form PrintSummary looks
            // up.
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.erase(name.size() - suffix.size());
            if (r.run_type == Run::RT_Aggregate) {
                // With repetitions the library also reports aggregates such as the mean and the
                // deviation; of these only the median is kept.
                if (r.aggregate_name == "median")
                    median_[name] = r.real_accumulated_time / (double)r.iterations;
            } else {
                // Each repetition overwrites the one before, so this is the last one's time. Sec
                // falls back on it only when there is no median, as in a run without repetitions.
                single_[name] = r.real_accumulated_time / (double)r.iterations;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        PrintSummary();
    }

  private:
    void PrintThreadTable() {
        std::printf(
            "\nThreads (ours and OpenCV at the same count; memcpy, stream = the same bytes copied by the "
            "pool "
            "with the C library's memcpy and with streaming stores; ratio = OpenCV time / our time; "
            "ours/copy = "
            "our time / the faster copy's)\n");
        std::printf("%7s | %8s %9s %6s %8s %8s %9s | %8s %9s %6s %8s %8s %9s\n", "threads", "RGB24 ms",
                    "OpenCV ms", "ratio", "memcpy", "stream", "ours/copy", "grey ms", "OpenCV ms", "ratio",
                    "memcpy", "stream", "ours/copy");
        for (const int n : ThreadCounts()) {
            // Appended, not "/" + ...: GCC 12 sees a false overlap in that with _FORTIFY_SOURCE.
            std::string a = "/";
            a += std::to_string(n);
            const double c = Sec("BM_Threads_Ours_RGB24" + a), cp = Sec("BM_Threads_OpenCV_BayerRG2BGR" + a),
                         cm = Sec("BM_Threads_Copy16" + a), cs = Sec("BM_Threads_StreamCopy16" + a),
                         g = Sec("BM_Threads_Ours_Mono8" + a), gp = Sec("BM_Threads_OpenCV_BayerRG2GRAY" + a),
                         gm = Sec("BM_Threads_Copy8" + a), gs = Sec("BM_Threads_StreamCopy8" + a);
            if (c <= 0 || g <= 0) continue;
            const double cc = Faster(cm, cs), gc = Faster(gm, gs);
            std::printf(
                "%7d | %8.2f %9.2f %5.2fx %8.2f %8.2f %8.2fx | %8.2f %9.2f %5.2fx %8.2f %8.2f %8.2fx\n", n,
                c * 1e3, cp * 1e3, cp / c, cm * 1e3, cs * 1e3, c / cc, g * 1e3, gp * 1e3, gp / g, gm * 1e3,
                gs * 1e3, g / gc);
        }
    }
    // The shorter of two times, either missing (0) when filtered out.
    static double Faster(double a, double b) {
        if (a <= 0) return b;
        if (b <= 0) return a;
        return std::min(a, b);
    }
    double Sec(const std::string& n) const {
        auto it = median_.find(n);
        if (it != median_.end()) return it->second;
        auto jt = single_.find(n);
        return jt != single_.end() ? jt->second : 0.0;
    }
    void Line(const char* what, const std::string& ours,
              const std::vector<std::pair<const char*, std::string>>& peers) {
        const double t = Sec(ours);
        if (t <= 0) return;
        std::printf("%-34s %9.2f ms %8.0f MP/s", what, t * 1e3, kMP / t);
        for (const auto& [label, peer] : peers) {
            const double tp = Sec(peer);
            if (tp > 0) std::printf("   %s %8.0f MP/s  ours/peer %5.2fx", label, kMP / tp, tp / t);
        }
        std::printf("\n");
    }
    void PrintSummary() {
        std::printf(
            "\nSummary (6248 x 4176 = %.1f MP, single thread, median of repetitions; ratio = peer time / our "
            "time, "
            ">1 means ours is faster)\n",
            kMP);
        Line("memcpy 8-bit frame", "BM_Memcpy8", {});
        Line("memcpy 16-bit frame", "BM_Memcpy16", {});
        Line("RGB24 demosaic", "BM_Ours_RGB24",
             {{"cvtColor BayerRG2BGR", "BM_OpenCV_BayerRG2BGR"}, {"dc1394 bilinear", "BM_DC1394_Bilinear"}});
        Line("RGB24 demosaic (baseline build)", "BM_OursBaseline_RGB24",
             {{"cvtColor BayerRG2BGR", "BM_OpenCV_BayerRG2BGR"}, {"dc1394 bilinear", "BM_DC1394_Bilinear"}});
        Line("grey demosaic", "BM_Ours_Mono8", {{"cvtColor BayerRG2GRAY", "BM_OpenCV_BayerRG2GRAY"}});
        Line("grey demosaic (baseline build)", "BM_OursBaseline_Mono8",
             {{"cvtColor BayerRG2GRAY", "BM_OpenCV_BayerRG2GRAY"}});
        for (const VrsSimd b : kBuilds) {
            const std::string n = VrsImagingSimdName(b);
            Line(("RGB24 demosaic, " + n + " build").c_str(), "BM_OursBuild_RGB24/" + n,
                 {{"cvtColor", "BM_OpenCV_BayerRG2BGR"},
                  {"cvtColor unoptimised", "BM_OpenCVUnoptimised_BayerRG2BGR"},
                  {"ours avx2", "BM_OursBuild_RGB24/avx2"}});
        }
        for (const VrsSimd b : kBuilds) {
            const std::string n = VrsImagingSimdName(b);
            Line(("grey demosaic, " + n + " build").c_str(), "BM_OursBuild_Mono8/" + n,
                 {{"cvtColor", "BM_OpenCV_BayerRG2GRAY"},
                  {"cvtColor unoptimised", "BM_OpenCVUnoptimised_BayerRG2GRAY"},
                  {"ours avx2", "BM_OursBuild_Mono8/avx2"}});
        }
        const std::string all = "/" + std::to_string(VRSWorkerPool::DefaultThreads());
        for (const VrsSimd b : kBuilds) {
            const std::string n = VrsImagingSimdName(b);
            Line(("RGB24, " + n + " build, all threads").c_str(), "BM_OursBuildAll_RGB24/" + n,
                 {{"cvtColor", "BM_Threads_OpenCV_BayerRG2BGR" + all},
                  {"ours avx2", "BM_OursBuildAll_RGB24/avx2"}});
        }
        for (const VrsSimd b : kBuilds) {
            const std::string n = VrsImagingSimdName(b);
            Line(("grey, " + n + " build, all threads").c_str(), "BM_OursBuildAll_Mono8/" + n,
                 {{"cvtColor", "BM_Threads_OpenCV_BayerRG2GRAY" + all},
                  {"ours avx2", "BM_OursBuildAll_Mono8/avx2"}});
        }
        const char* flipNames[3] = {"H", "V", "HV"};
        for (int i = 0; i < 3; ++i) {
            const std::string a = std::to_string(i);
            Line((std::string("flip 16-bit ") + flipNames[i]).c_str(), "BM_Ours_Flip16/" + a,
                 {{"cv::flip", "BM_OpenCV_Flip16/" + a}, {"memcpy", "BM_Memcpy16"}});
        }
        for (int i = 0; i < 3; ++i) {
            const std::string a = std::to_string(i);
            Line((std::string("flip 8-bit ") + flipNames[i]).c_str(), "BM_Ours_Flip8/" + a,
                 {{"cv::flip", "BM_OpenCV_Flip8/" + a}, {"memcpy", "BM_Memcpy8"}});
        }
        Line("bin 2x2 mono 16-bit", "BM_Ours_Bin2_16/0", {{"memcpy", "BM_Memcpy16"}});
        Line("bin 2x2 colour 16-bit", "BM_Ours_Bin2_16/1", {{"memcpy", "BM_Memcpy16"}});
        // medianBlur filters every pixel, ours replaces only the outliers: not the
        // same output, so its time is shown for scale and no ratio is drawn.
        Line("noisy-point removal colour 16", "BM_Ours_NoiseRemoval16/1", {});
        Line("noisy-point removal mono 16", "BM_Ours_NoiseRemoval16/0", {});
        Line("noisy-pt colour 16 (baseline)", "BM_OursBaseline_NoiseRemoval16/1", {});
        Line("medianBlur 3x3 16 (for scale)", "BM_OpenCV_MedianBlur3_16", {});
        PrintThreadTable();
        std::fflush(stdout);
    }
    std::map<std::string, double> median_, single_;
};

// ---------------------------------------------------------------------------
// Start-up checks: OpenCV really runs on one thread, and our RGB24 interior
// equals libdc1394's bilinear interior (libdc1394 writes R, G, B; we write
// B, G, R; libdc1394 clears the border, we copy it).

bool CheckOpenCVSingleThread() {
    // Stays in force after the check returns, and the single-threaded OpenCV benchmarks depend on
    // it.
    cv::setNumThreads(1);
    cv::Mat src(kH, kW, CV_8UC1, const_cast<uint8_t*>(TheFrames().raw8.data())), dst;
    // One untimed call first, so that allocating dst and any first-use set-up stay out of the
    // ratio.
    cv::cvtColor(src, dst, cv::COLOR_BayerBG2BGR);
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) cv::cvtColor(src, dst, cv::COLOR_BayerBG2BGR);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - c0;
    const int threads = ThreadCount();
    std::printf("OpenCV %s, cv::setNumThreads(1): getNumThreads()=%d, process threads=%d, cpu/wall=%.2f\n",
                CV_VERSION, cv::getNumThreads(), threads, cpu / wall);
    // Two fully busy threads would give a ratio near 2, while 1.2 leaves room for timer error. The
    // thread count covers the whole process, not only OpenCV.
    return threads == 1 && cpu / wall < 1.2;
}

bool CheckAgainstDc1394() {
    const int w = 640, h = 480;
    std::vector<uint8_t> src(TheFrames().raw8.begin(), TheFrames().raw8.begin() + (size_t)w * h);
    std::vector<uint8_t> ours((size_t)w * h * 3), theirs((size_t)w * h * 3);
    VRSImgProcess ip;
    ip.ConvertColorBayer(src.data(), ours.data(), w, h, VRSImgProcess::BAYER_RG, false, false,
                         VRSImgProcess::CS_RGB24);
    dc1394_bayer_decoding_8bit(src.data(), theirs.data(), w, h, DC1394_COLOR_FILTER_RGGB,
                               DC1394_BAYER_METHOD_BILINEAR);
    size_t diff = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const size_t i = ((size_t)y * w + x) * 3;
            diff += ours[i] != theirs[i + 2] || ours[i + 1] != theirs[i + 1] || ours[i + 2] != theirs[i];
        }
    std::printf(
        "RGB24 interior vs libdc1394 bilinear (RGGB, channel order swapped): %zu of %d pixels differ\n", diff,
        (w - 2) * (h - 2));
    return diff == 0;
}

// Before anything is timed, both sides of every ratio must compute the same
// thing on the benchmark's own frame; a ratio between different outputs is no
// comparison. A failed check ends the run with status 1.
class PeerCheck {
  public:
    void Expect(bool ok, const std::string& what) {
        std::printf("%s %s\n", ok ? "same output:" : "FAIL, outputs differ:", what.c_str());
        failed_ |= !ok;
    }
    bool Failed() const { return failed_; }

  private:
    bool failed_ = false;
};

std::vector<uint8_t> OursBayer(VRSImgProcess::ColorSpace cs) {
    std::vector<uint8_t> src(TheFrames().raw8), dst(kPixels * (cs == VRSImgProcess::CS_RGB24 ? 3 : 1));
    VRSImgProcess().ConvertColorBayer(src.data(), dst.data(), kW, kH, VRSImgProcess::BAYER_BG, false, false,
                                      cs);
    return dst;
}

std::vector<uint8_t> OpenCVBayer(int code) {
    cv::Mat src(kH, kW, CV_8UC1, const_cast<uint8_t*>(TheFrames().raw8.data())), dst;
    cv::cvtColor(src, dst, code);
    return std::vector<uint8_t>(dst.data, dst.data + dst.total() * dst.elemSize());
}

// The largest difference between two outputs of the same size.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

template <class T>
bool FlipsAgree(const std::vector<T>& frame, const FlipArg& f) {
    std::vector<T> ours(frame), theirs(frame);
    VRSImgProcess().FlipImage(reinterpret_cast<unsigned char*>(ours.data()), kW, kH, sizeof(T) == 2, f.h,
                              f.v);
    cv::Mat m(kH, kW, sizeof(T) == 2 ? CV_16UC1 : CV_8UC1, theirs.data());
    cv::flip(m, m, f.cvCode);
    return ours == theirs;
}

bool VerifyPeers() {
    PeerCheck check;
    check.Expect(CheckAgainstDc1394(), "RGB24 interior against libdc1394 bilinear");
    for (const int n : {1, VRSWorkerPool::DefaultThreads()}) {
        const ThreadsFor threads(n);
        const std::string at = " at " + std::to_string(n) + " thread(s) each";
        check.Expect(OursBayer(VRSImgProcess::CS_RGB24) == OpenCVBayer(cv::COLOR_BayerRG2BGR),
                     "RGB24 against cvtColor BayerRG2BGR, every byte" + at);
        // Both weigh the same neighbours; OpenCV rounds its fixed-point luma sum
        // its own way, so a grey level may differ by one.
        check.Expect(
            MaxDifference(OursBayer(VRSImgProcess::CS_MONO8), OpenCVBayer(cv::COLOR_BayerRG2GRAY)) <= 1,
            "grey against cvtColor BayerRG2GRAY, within one grey level (rounding)" + at);
    }
    const std::vector<uint8_t> rgb = OursBayer(VRSImgProcess::CS_RGB24),
                               grey = OursBayer(VRSImgProcess::CS_MONO8);
    for (const VrsSimd b : kBuilds) {
        if (b > VrsImagingCpuSimd()) continue;
        const VrsSimd prev = VrsImagingLimitSimd(b);
        const bool same =
            OursBayer(VRSImgProcess::CS_RGB24) == rgb && OursBayer(VRSImgProcess::CS_MONO8) == grey;
        VrsImagingLimitSimd(prev);
        check.Expect(same,
                     std::string("RGB24 and grey of the ") + VrsImagingSimdName(b) + " build, every byte");
    }
    const char* flipNames[3] = {"H", "V", "HV"};
    for (int i = 0; i < 3; ++i) {
        check.Expect(FlipsAgree(TheFrames().raw16, kFlips[i]),
                     std::string("16-bit flip ") + flipNames[i] + " against cv::flip, both in place");
        check.Expect(FlipsAgree(TheFrames().raw8, kFlips[i]),
                     std::string("8-bit flip ") + flipNames[i] + " against cv::flip, both in place");
    }
    return !check.Failed();
}

}  // namespace

BENCHMARK(BM_Memcpy8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_RGB24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursBaseline_RGB24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_BayerRG2BGR)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DC1394_Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Mono8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursBaseline_Mono8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_BayerRG2GRAY)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Flip16)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_Flip16)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Flip8)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_Flip8)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Bin2_16)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_NoiseRemoval16)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursBaseline_NoiseRemoval16)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_MedianBlur3_16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AllCores<BM_Ours_Bin2_16>)
    ->Name("BM_Ours_Bin2_16_AllCores")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(AllCores<BM_Ours_NoiseRemoval16>)
    ->Name("BM_Ours_NoiseRemoval16_AllCores")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // --verify-only: the output checks alone, as the test suite runs them.
    bool verifyOnly = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verify-only") == 0)
            verifyOnly = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TheFrames();
    // Single-threaded unless a benchmark says otherwise (the "all cores" ones).
    VRSWorkerPool::Instance().SetThreads(1);
    if (!CheckOpenCVSingleThread()) std::printf("WARNING: OpenCV does not appear to run single-threaded\n");
    if (!VerifyPeers()) {
        std::fprintf(stderr,
                     "bench_imaging: a comparison's two sides give different outputs; nothing timed\n");
        return 1;
    }
    if (verifyOnly) return 0;
    std::printf("our kernels: %s build\n", VrsImagingSimdName(VrsImagingSimd()));
    for (const VrsSimd b : kBuilds) {
        if (b > VrsImagingCpuSimd()) continue;
        const std::string n = VrsImagingSimdName(b);
        benchmark::RegisterBenchmark(("BM_OursBuild_RGB24/" + n).c_str(), OursBuild, b, BM_Ours_RGB24)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_OursBuild_Mono8/" + n).c_str(), OursBuild, b, BM_Ours_Mono8)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const VrsSimd b : kBuilds) {
        if (b > VrsImagingCpuSimd()) continue;
        const std::string n = VrsImagingSimdName(b);
        benchmark::RegisterBenchmark(("BM_OursBuildAll_RGB24/" + n).c_str(), OursBuildAllThreads, b,
                                     BM_Ours_RGB24)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_OursBuildAll_Mono8/" + n).c_str(), OursBuildAllThreads, b,
                                     BM_Ours_Mono8)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_OpenCVUnoptimised_BayerRG2BGR", Unoptimised, BM_OpenCV_BayerRG2BGR)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_OpenCVUnoptimised_BayerRG2GRAY", Unoptimised, BM_OpenCV_BayerRG2GRAY)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const ScaledKernel& k : kScaled) {
        auto* b = benchmark::RegisterBenchmark(k.name, AtThreads, k.bench);
        for (const int n : ThreadCounts()) b->Arg(n);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
