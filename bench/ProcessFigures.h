// What this process spends, for the benchmarks' figures: its threads, and the CPU
// time of all of them.
#pragma once

#include <dirent.h>
#include <sys/resource.h>

namespace vrs::bench {

// The threads of this process now.
inline int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// User and system time of every thread of this process, in seconds.
inline double CpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

}  // namespace vrs::bench
