// The image kernels' helpers: a few threads that split a frame's rows between
// them and the calling thread. One pool serves the process; a frame too small to be
// worth splitting, a machine with one core, or a second caller while the pool is
// busy (another camera's frame) runs on the calling thread alone, so no caller ever
// waits for another's frame. Nothing is allocated per frame.
//
// The caller starts on the rows at once and never waits for a helper to wake: the
// helpers take the bands that are left when they arrive, and a helper that wakes
// after the last band was taken goes back to sleep. The caller waits only for
// bands under way.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class VRSWorkerPool {
  public:
    // A band of rows [begin, end) to process; `context` is the caller's.
    using Band = void (*)(void* context, int begin, int end);

    static VRSWorkerPool& Instance();

    // Runs band(context, …) over [begin, end) in at most Threads() bands of at least
    // `minRows` rows, returning when all are done. Bands never overlap, so a kernel
    // whose rows are independent gives the same bytes however the rows are split.
    void ParallelFor(int begin, int end, int minRows, Band band, void* context);
    // The same in more, smaller bands (of at least `minRows` rows, up to eight for
    // each thread), taken by each thread as it comes free: a thread that starts
    // late or runs slowly (a busy machine) does fewer of them, and no thread waits
    // long for the last. For kernels that keep nothing per band.
    void ParallelForBalanced(int begin, int end, int minRows, Band band, void* context);

    // Any callable over (begin, end).
    template <class Fn>
    void ParallelFor(int begin, int end, int minRows, Fn& fn) {
        ParallelFor(begin, end, minRows, Trampoline<Fn>, &fn);
    }
    template <class Fn>
    void ParallelForBalanced(int begin, int end, int minRows, Fn& fn) {
        ParallelForBalanced(begin, end, minRows, Trampoline<Fn>, &fn);
    }

    // Tests and benchmarks: how many threads share a frame (1: the caller alone).
    // Returns the previous setting. Not while kernels run.
    int SetThreads(int threads);
    int Threads() const { return threads_; }
    // The size a pool starts with: the cores this process may use, at most 32.
    static int DefaultThreads();

    ~VRSWorkerPool();

  private:
    VRSWorkerPool();
    template <class Fn>
    static void Trampoline(void* c, int b, int e) {
        (*static_cast<Fn*>(c))(b, e);
    }
    void Run(int begin, int end, int bands, Band band, void* context);
    void Work(uint32_t seen);
    // Takes bands of the current job until none is left.
    void TakeBands();

    std::mutex busy_;  // one frame at a time; held by the caller that owns the workers
    // The job: written by its caller before `claim_` names it, read by a helper
    // only after it has taken one of its bands (the job cannot end before then).
    Band band_ = nullptr;
    void* context_ = nullptr;
    int begin_ = 0, end_ = 0;
    // Job number (upper 32 bits), its band count (16) and the next band to take (16):
    // a helper takes a band only of the job that is running.
    std::atomic<uint64_t> claim_{0};
    std::atomic<uint32_t> done_{0};  // bands finished of the running job
    std::atomic<uint32_t> wake_{0};  // changes when a job starts or the pool stops
    std::atomic<bool> stopping_{false};
    std::atomic<int> threads_{1};  // changed only with busy_ held
    std::vector<std::thread> workers_;
};
