// The image kernels' helpers: a few threads that split a frame's rows between
// them and the calling thread. One pool serves the process; a frame too small to be
// worth splitting, a machine with one core, or a second caller while the pool is
// busy (another camera's frame) runs on the calling thread alone, so no caller ever
// waits for another's frame. Nothing is allocated per frame.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class VRSWorkerPool {
  public:
    // A band of rows [begin, end) to process; `context` is the caller's.
    using Band = void (*)(void* context, int begin, int end);

    static VRSWorkerPool& Instance();

    // Runs band(context, …) over [begin, end) in bands of at least `minRows` rows,
    // returning when all are done. Bands never overlap, so a kernel whose rows are
    // independent gives the same bytes however the rows are split.
    void ParallelFor(int begin, int end, int minRows, Band band, void* context);

    // Any callable over (begin, end).
    template <class Fn>
    void ParallelFor(int begin, int end, int minRows, Fn& fn) {
        ParallelFor(
            begin, end, minRows, [](void* c, int b, int e) { (*static_cast<Fn*>(c))(b, e); }, &fn);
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
    void Work(int index, uint64_t seen);

    std::mutex busy_;   // one frame at a time; held by the caller that owns the workers
    std::mutex mutex_;  // guards everything below
    std::condition_variable start_, done_;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
    Band band_ = nullptr;
    void* context_ = nullptr;
    int begin_ = 0, end_ = 0, bands_ = 0;
    std::atomic<int> threads_{1};  // changed only with busy_ held
    std::vector<std::thread> workers_;
};
