#include "VRSWorkerPool.h"

#include <pthread.h>
#include <sched.h>
#include <algorithm>

namespace {

// Far beyond the cores whose share of the memory bus still speeds these kernels up;
// it only keeps a very large machine from starting threads that would wait their turn.
constexpr unsigned kMaxThreads = 32;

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
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        generation = generation_;
    }
    threads_ = std::max(1, threads);
    // The caller is one of the threads; the pool adds the others. A new worker waits
    // for the next frame, not the last one (whose work is done and gone).
    for (int i = 1; i < threads_; ++i) workers_.emplace_back(&VRSWorkerPool::Work, this, i, generation);
    return previous;
}

void VRSWorkerPool::ParallelFor(int begin, int end, int minRows, Band band, void* context) {
    if (end <= begin) return;
    const int rows = end - begin;
    std::unique_lock frame(busy_, std::try_to_lock);
    const int bands =
        frame.owns_lock() ? std::min(threads_.load(), std::max(1, rows / std::max(1, minRows))) : 1;
    if (bands == 1) {
        band(context, begin, end);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        band_ = band;
        context_ = context;
        begin_ = begin;
        end_ = end;
        bands_ = bands;
        pending_ = bands - 1;
        ++generation_;
    }
    start_.notify_all();
    // The caller takes band 0.
    band(context, begin, begin + rows / bands);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void VRSWorkerPool::Work(int index, uint64_t seen) {
    pthread_setname_np(pthread_self(), "vrs-imaging");
    std::unique_lock lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        if (index >= bands_) continue;
        const int rows = end_ - begin_;
        const int b = begin_ + int(int64_t(rows) * index / bands_);
        const int e = index + 1 == bands_ ? end_ : begin_ + int(int64_t(rows) * (index + 1) / bands_);
        const Band band = band_;
        void* const context = context_;
        lock.unlock();
        band(context, b, e);
        lock.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}
