#include "VRSWorkerPool.h"

#include <pthread.h>
#include <sched.h>
#include <algorithm>

namespace {

// Far beyond the cores whose share of the memory bus still speeds these kernels up;
// it only keeps a very large machine from starting threads that would wait their turn.
constexpr unsigned kMaxThreads = 32;
// Balanced jobs: bands for each thread, and at most (the job word's 16 bits).
constexpr int kBandsPerThread = 8;
constexpr int kMaxBands = 0xFFFF;
// Polls of a caller whose own bands are done before it sleeps (some microseconds).
constexpr int kSpins = 2000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

}  // namespace

VRSWorkerPool& VRSWorkerPool::Instance() {
    static VRSWorkerPool pool;
    return pool;
}

namespace {

// The cores this process may run on (a taskset or a container's limit), not the
// machine's: more threads than those only take turns.
unsigned UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

}  // namespace

VRSWorkerPool::VRSWorkerPool() {
    SetThreads(DefaultThreads());
}

int VRSWorkerPool::DefaultThreads() {
    return int(std::clamp(UsableCores(), 1u, kMaxThreads));
}

VRSWorkerPool::~VRSWorkerPool() {
    SetThreads(1);
}

int VRSWorkerPool::SetThreads(int threads) {
    std::lock_guard frame(busy_);
    const int previous = threads_;
    stopping_.store(true, std::memory_order_release);
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    stopping_.store(false, std::memory_order_relaxed);
    threads_ = std::max(1, threads);
    // The caller is one of the threads; the pool adds the others. A new worker waits
    // for the next frame, not the last one (whose work is done and gone).
    const uint32_t seen = wake_.load(std::memory_order_acquire);
    for (int i = 1; i < threads_; ++i) workers_.emplace_back(&VRSWorkerPool::Work, this, seen);
    return previous;
}

void VRSWorkerPool::ParallelFor(int begin, int end, int minRows, Band band, void* context) {
    if (end <= begin) return;
    const int rows = end - begin;
    std::unique_lock frame(busy_, std::try_to_lock);
    const int bands =
        frame.owns_lock() ? std::min(threads_.load(), std::max(1, rows / std::max(1, minRows))) : 1;
    if (bands == 1) return band(context, begin, end);
    Run(begin, end, bands, band, context);
}

void VRSWorkerPool::ParallelForBalanced(int begin, int end, int minRows, Band band, void* context) {
    if (end <= begin) return;
    const int rows = end - begin;
    std::unique_lock frame(busy_, std::try_to_lock);
    int bands = 1;
    if (frame.owns_lock() && threads_ > 1)
        bands = std::min(
            {kBandsPerThread * threads_.load(), kMaxBands, std::max(1, rows / std::max(1, minRows))});
    if (bands == 1) return band(context, begin, end);
    Run(begin, end, bands, band, context);
}

void VRSWorkerPool::Run(int begin, int end, int bands, Band band, void* context) {
    band_ = band;
    context_ = context;
    begin_ = begin;
    end_ = end;
    done_.store(0, std::memory_order_relaxed);
    const uint64_t job = (claim_.load(std::memory_order_relaxed) >> 32) + 1;
    claim_.store(job << 32 | uint64_t(bands) << 16, std::memory_order_release);
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
    TakeBands();
    // The last bands under way end within microseconds of the caller's own: a short
    // spin saves a sleep and a wake-up.
    for (int spin = 0; spin < kSpins && done_.load(std::memory_order_acquire) != uint32_t(bands); ++spin)
        CpuRelax();
    for (uint32_t d; (d = done_.load(std::memory_order_acquire)) != uint32_t(bands);)
        done_.wait(d, std::memory_order_acquire);
}

void VRSWorkerPool::TakeBands() {
    uint64_t x = claim_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t bands = uint32_t(x >> 16) & 0xFFFF, next = uint32_t(x) & 0xFFFF;
        if (next >= bands) return;
        if (!claim_.compare_exchange_weak(x, x + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        // Band `next` is ours: its job runs, and keeps its fields, until we finish it.
        const int rows = end_ - begin_;
        const int b = begin_ + int(int64_t(rows) * next / bands);
        const int e = begin_ + int(int64_t(rows) * (next + 1) / bands);
        band_(context_, b, e);
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == bands) done_.notify_one();
        x = claim_.load(std::memory_order_acquire);
    }
}

void VRSWorkerPool::Work(uint32_t seen) {
    pthread_setname_np(pthread_self(), "vrs-imaging");
    for (;;) {
        wake_.wait(seen, std::memory_order_acquire);
        seen = wake_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire)) return;
        TakeBands();
    }
}
