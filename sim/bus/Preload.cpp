#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VirtualBus.h"

extern "C" void __asan_init() __attribute__((weak));

namespace vrs::sim {

void ensurePreloaded(int, char** argv) {
    const char* preload = getenv("LD_PRELOAD");
    if (preload && strstr(preload, "libumockdev-preload")) return;
    std::string value = "libumockdev-preload.so.0";
    // AddressSanitizer refuses to run unless its runtime comes first.
    Dl_info asan;
    if (&__asan_init && dladdr(reinterpret_cast<void*>(&__asan_init), &asan) && asan.dli_fname)
        value = std::string(asan.dli_fname) + ":" + value;
    if (preload && *preload) value += std::string(":") + preload;
    setenv("LD_PRELOAD", value.c_str(), 1);
    // /proc/self/exe rather than argv[0]: PATH lookups and the program name stay as they were.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        execv(self, argv);
    }
    perror("vrs-sim: re-exec under the preload");
    _exit(127);
}

}  // namespace vrs::sim
