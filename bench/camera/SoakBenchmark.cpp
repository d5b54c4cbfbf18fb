// A soak: video through a stream in which about one frame in a hundred is damaged by
// one of the bulk faults (all but unplug and silence), picked from a seed; then open,
// init, capture, close cycles. The virtual camera runs in this process, unthrottled
// and without noise, so every good frame is the same picture.
//
//   vrs_soak_bench [--frames=10000] [--cycles=1000] [--seed=1]
//
// Figures: frames delivered, delivered frames that differ from the picture (must be
// 0), dropped frames and receive errors against the faults injected, device resets,
// and resident memory, heap, open descriptors and threads before and after (and
// resident memory half-way through the cycles).
//
// The virtual camera in this process is not the SDK's to count: it renders a full
// 61-megapixel frame (117 MiB) on its own thread whenever the SDK programs a full
// readout, and logs every request. Before each figure it lets go of both, and each
// cycle clears the log. The virtual bus tunes the allocator to keep up to 512 MB of
// freed memory rather than hand it back; the soak puts glibc's trimming back, and
// takes resident memory after the allocator has given back what is free. The heap's
// bytes in use (what the program allocated and has not freed) stand beside the bytes
// the allocator holds: a leak shows as growth in use, retention as the difference.
// Each open of the device through the virtual bus keeps about 4 KB of heap for good
// (plain libusb_open and libusb_close on it, without the SDK, keep the same), some
// 4 MiB over the 1,000 cycles.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "VRSApi.h"
#include "VRSCameraFactory.h"
#include "VRSCamerasManager.h"
#include "VirtualBus.h"
#include "VirtualCamera.h"

namespace {

long gFrames = 10000, gCycles = 1000;
uint32_t gSeed = 1;
constexpr int kWidth = 512, kHeight = 256;
constexpr vrs::sim::BulkFault kFaults[] = {vrs::sim::BulkFault::DropChunk, vrs::sim::BulkFault::ShortFrame,
                                           vrs::sim::BulkFault::LongFrame, vrs::sim::BulkFault::BadHead,
                                           vrs::sim::BulkFault::BadTail,   vrs::sim::BulkFault::BadTag,
                                           vrs::sim::BulkFault::Problem,   vrs::sim::BulkFault::Stall};

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

int Entries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// What the program has allocated and not freed, against what the allocator holds
// from the system for it: a leak grows the first, retention only the second.
struct Heap {
    double inUseMiB, heldMiB;
    static Heap now() {
        const struct mallinfo2 m = mallinfo2();
        return {double(m.uordblks + m.hblkhd) / 1048576.0, double(m.arena + m.hblkhd) / 1048576.0};
    }
};

struct Usage {
    double rss;
    Heap heap;
    int fds, threads;
    static Usage now() {
        const Heap heap = Heap::now();
        malloc_trim(0);
        return {ResidentMiB(), heap, Entries("/proc/self/fd"), Entries("/proc/self/task")};
    }
};

void Report(benchmark::State& state, const Usage& before, const Usage& after) {
    state.counters["rss_start_MiB"] = before.rss;
    state.counters["rss_end_MiB"] = after.rss;
    state.counters["heap_in_use_start_MiB"] = before.heap.inUseMiB;
    state.counters["heap_in_use_end_MiB"] = after.heap.inUseMiB;
    state.counters["heap_held_start_MiB"] = before.heap.heldMiB;
    state.counters["heap_held_end_MiB"] = after.heap.heldMiB;
    state.counters["fds_start"] = before.fds;
    state.counters["fds_end"] = after.fds;
    state.counters["threads_start"] = before.threads;
    state.counters["threads_end"] = after.threads;
}

constexpr int kGlibcTrimThreshold = 128 * 1024;

bool Setup(int id) {
    return VRSSetImageFormat(id, VRS_RAW16) == VRS_OK && VRSSetImageSize(id, kWidth, kHeight) == VRS_OK &&
           VRSSetImageStartPos(id, 64, 64) == VRS_OK &&
           VRSSetConfig_M(id, VRS_EXP_SEC, 0.001, VRS_FALSE) == VRS_OK;
}

class Rig {
  public:
    Rig() {
        VRSCamerasManager::GetInstance()->SetFactory(&VRSCameraFactory::Create);
        camera = std::make_shared<vrs::sim::VirtualCamera>(
            vrs::sim::CameraOptions{.productId = 0x4555, .noise = false, .unthrottled = true});
        plug = bus.plug(camera);
        // Back to glibc's own trimming: freed memory at the top of a thread's heap
        // then goes back to the system, as in a program without the virtual bus.
        mallopt(M_TRIM_THRESHOLD, kGlibcTrimThreshold);
    }
    ~Rig() {
        VRSCloseCamera(0);
        bus.unplug(*plug);
        VRSGetCameraCount();  // the registry lets its objects go before the bus does
    }
    vrs::sim::VirtualBus bus;
    std::shared_ptr<vrs::sim::VirtualCamera> camera;
    std::shared_ptr<vrs::sim::PluggedDevice> plug;
};

void BM_VideoWithFaults(benchmark::State& state) {
    Rig rig;
    if (VRSGetCameraCount() != 1 || VRSOpenCamera(0) != VRS_OK || VRSInitCamera(0) != VRS_OK || !Setup(0)) {
        state.SkipWithError("the virtual camera does not open");
        return;
    }
    const auto core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
    std::vector<unsigned char> picture(size_t(kWidth) * kHeight * 2), frame(picture.size());
    // The first frame, before any fault, is the picture every good frame repeats.
    VRSStartExposure(0, VRS_FALSE);
    while (VRSGetImageData(0, picture.data(), long(picture.size()), 1000) != VRS_OK) {
    }
    rig.camera->clearTraffic();
    rig.camera->forgetRenderings();
    const Usage before = Usage::now();
    const unsigned resetsBefore = rig.camera->resets();
    std::mt19937 random(gSeed);
    std::uniform_int_distribution<size_t> kind(0, std::size(kFaults) - 1);
    long delivered = 0, wrong = 0, injected = 0, timeouts = 0;
    for (auto _ : state) {
        while (delivered < gFrames) {
            if (random() % 100 == 0) {
                rig.camera->bulkFaultOnce(kFaults[kind(random)]);
                ++injected;
            }
            const _VRSErrorCode r = VRSGetImageData(0, frame.data(), long(frame.size()), 1000);
            if (r != VRS_OK) {
                ++timeouts;
                continue;
            }
            ++delivered;
            wrong += std::memcmp(frame.data(), picture.data(), frame.size()) != 0;
        }
    }
    rig.camera->clearTraffic();
    rig.camera->forgetRenderings();
    // Both ends streaming, so that they compare like with like; the counts are read
    // before the stop, which starts the next capture's afresh.
    const Usage after = Usage::now();
    int dropped = 0;
    VRSGetDroppedImagesCount(0, &dropped);
    const double receiveErrors = core ? double(core->rcvErrorCount.load()) : -1;
    VRSStopExposure(0);
    state.counters["delivered"] = double(delivered);
    state.counters["delivered_wrong"] = double(wrong);
    state.counters["faults_injected"] = double(injected);
    state.counters["dropped"] = dropped;
    state.counters["receive_errors"] = receiveErrors;
    state.counters["waits_without_frame"] = double(timeouts);
    state.counters["device_resets"] = double(rig.camera->resets() - resetsBefore);
    Report(state, before, after);
}
BENCHMARK(BM_VideoWithFaults)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OpenCaptureCloseCycles(benchmark::State& state) {
    Rig rig;
    std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 2);
    long failed = 0;
    Usage before{};
    const auto settled = [&] {
        rig.camera->forgetRenderings();
        return Usage::now();
    };
    for (auto _ : state) {
        for (long i = 0; i < gCycles; ++i) {
            rig.camera->clearTraffic();
            if (i == 1) before = settled();  // after the first cycle's one-time set-up
            if (i == gCycles / 2) state.counters["rss_half_MiB"] = settled().rss;
            const bool ok = VRSGetCameraCount() == 1 && VRSOpenCamera(0) == VRS_OK &&
                            VRSInitCamera(0) == VRS_OK && Setup(0) &&
                            VRSStartExposure(0, VRS_TRUE) == VRS_OK &&
                            VRSGetImageData(0, frame.data(), long(frame.size()), 5000) == VRS_OK;
            failed += !ok;
            VRSCloseCamera(0);
        }
    }
    rig.camera->clearTraffic();
    const Usage after = settled();
    state.counters["cycles"] = double(gCycles);
    state.counters["failed"] = double(failed);
    Report(state, before, after);
}
BENCHMARK(BM_OpenCaptureCloseCycles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    vrs::sim::ensurePreloaded(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0) gFrames = std::atol(argv[i] + 9);
        if (std::strncmp(argv[i], "--cycles=", 9) == 0) gCycles = std::atol(argv[i] + 9);
        if (std::strncmp(argv[i], "--seed=", 7) == 0) gSeed = uint32_t(std::atol(argv[i] + 7));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
