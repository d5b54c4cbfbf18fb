// The worker pool: every row is handed out exactly once, in bands of the promised
// sizes, however the helpers wake, and jobs that follow each other closely never
// mix (a helper that wakes late for one job must not run a band of the next).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "VRSWorkerPool.h"

namespace {

class PoolThreads {
  public:
    explicit PoolThreads(int n) : saved_(VRSWorkerPool::Instance().SetThreads(n)) {}
    ~PoolThreads() { VRSWorkerPool::Instance().SetThreads(saved_); }
    PoolThreads(const PoolThreads&) = delete;
    PoolThreads& operator=(const PoolThreads&) = delete;

  private:
    int saved_;
};

// What one job did: how often each row was visited, and the bands' bounds.
struct Record {
    explicit Record(int rows) : visits(rows) {}
    std::vector<std::atomic<int>> visits;
    std::mutex mutex;
    std::vector<std::pair<int, int>> bands;
    void operator()(int b, int e) {
        for (int y = b; y < e; ++y) visits[y].fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex);
        bands.emplace_back(b, e);
    }
    bool EveryRowOnce(int begin, int end) const {
        for (int y = 0; y < (int)visits.size(); ++y)
            if (visits[y].load() != (y >= begin && y < end ? 1 : 0)) return false;
        return true;
    }
    int SmallestBand() const {
        int s = 1 << 30;
        for (auto& [b, e] : bands) s = std::min(s, e - b);
        return s;
    }
};

void Work(int n) {
    volatile unsigned sink = 0;
    for (int i = 0; i < n; ++i) sink = sink * 31 + i;
}

struct Case {
    int threads, begin, end, minRows;
};

TEST(WorkerPool, EveryRowOnceInBandsOfTheSizesPromised) {
    const Case cases[] = {
        {1, 0, 100, 8},   {2, 0, 1, 1},      {2, 5, 6, 64},   {3, 0, 10, 4},  {4, 1, 4175, 64},
        {8, 0, 4176, 16}, {8, 3, 200, 1000}, {15, 0, 777, 1}, {32, 0, 65, 2},
    };
    for (const Case& c : cases) {
        const PoolThreads threads(c.threads);
        for (const bool balanced : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.threads << " threads, rows " << c.begin << ".." << c.end
                                            << ", min " << c.minRows << (balanced ? ", balanced" : ""));
            Record r(c.end + 1);
            if (balanced)
                VRSWorkerPool::Instance().ParallelForBalanced(c.begin, c.end, c.minRows, r);
            else
                VRSWorkerPool::Instance().ParallelFor(c.begin, c.end, c.minRows, r);
            EXPECT_TRUE(r.EveryRowOnce(c.begin, c.end));
            const int rows = c.end - c.begin;
            // One band holds everything when the rows are too few to split.
            EXPECT_GE(r.SmallestBand(), std::min(rows, c.minRows));
            EXPECT_LE((int)r.bands.size(), balanced ? 8 * c.threads : c.threads);
        }
    }
}

// Thousands of jobs back to back, with bands of uneven cost, so that helpers are
// still waking or finishing one job as the next begins; and from two callers at
// once, where the one that finds the pool busy runs its job alone.
TEST(WorkerPool, JobsBackToBackNeverMix) {
    const PoolThreads threads(6);
    auto caller = [](int seed, int jobs, std::atomic<int>& bad) {
        for (int j = 0; j < jobs; ++j) {
            const int rows = 1 + (seed * 7919 + j * 104729) % 300;
            Record r(rows);
            auto band = [&](int b, int e) {
                // Some work per row, so that the helpers take part and are still
                // at it when the caller's own bands are done.
                for (int y = b; y < e; ++y) Work(200 + 50 * ((y + j) % 7));
                if ((b + j) % 5 == 0) std::this_thread::yield();
                r(b, e);
            };
            if (j % 2)
                VRSWorkerPool::Instance().ParallelForBalanced(0, rows, 3, band);
            else
                VRSWorkerPool::Instance().ParallelFor(0, rows, 3, band);
            if (!r.EveryRowOnce(0, rows)) bad.fetch_add(1);
        }
    };
    std::atomic<int> bad{0};
    caller(1, 3000, bad);
    EXPECT_EQ(bad.load(), 0);
    std::thread other(caller, 2, 1500, std::ref(bad));
    caller(3, 1500, bad);
    other.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
