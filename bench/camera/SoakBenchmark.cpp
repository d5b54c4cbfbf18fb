// A soak: video through a stream in which about one frame in a hundred is damaged by
// one of the bulk faults (all but unplug and silence), picked from a seed; then open,
// init, capture, close cycles. The virtual camera runs in this process, unthrottled
// and without noise, so every good frame is the same picture.
//
//   vrs_soak_bench [--frames=10000] [--cycles=1000] [--seed=1]
//
// Figures: frames delivered, delivered frames that differ from the picture (must be
// 0), dropped frames and receive errors against the faults injected, device resets,
// and resident memory, open descriptors and threads before and after (and half-way
// through the cycles: the allocator keeps what the camera's 120 MB slots leave, so
// resident memory climbs to a plateau; growth past it would be a leak).
#include <benchmark/benchmark.h>
#include <dirent.h>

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

struct Usage {
    double rss;
    int fds, threads;
    static Usage now() { return {ResidentMiB(), Entries("/proc/self/fd"), Entries("/proc/self/task")}; }
};

void Report(benchmark::State& state, const Usage& before, const Usage& after) {
    state.counters["rss_start_MiB"] = before.rss;
    state.counters["rss_end_MiB"] = after.rss;
    state.counters["fds_start"] = before.fds;
    state.counters["fds_end"] = after.fds;
    state.counters["threads_start"] = before.threads;
    state.counters["threads_end"] = after.threads;
}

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
    // Read before the stop, which starts the next capture's counts afresh.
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
    Report(state, before, Usage::now());
}
BENCHMARK(BM_VideoWithFaults)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OpenCaptureCloseCycles(benchmark::State& state) {
    Rig rig;
    std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 2);
    long failed = 0;
    Usage before{};
    for (auto _ : state) {
        for (long i = 0; i < gCycles; ++i) {
            if (i == 1) before = Usage::now();  // after the first cycle's one-time set-up
            if (i == gCycles / 2) state.counters["rss_half_MiB"] = ResidentMiB();
            const bool ok = VRSGetCameraCount() == 1 && VRSOpenCamera(0) == VRS_OK &&
                            VRSInitCamera(0) == VRS_OK && Setup(0) &&
                            VRSStartExposure(0, VRS_TRUE) == VRS_OK &&
                            VRSGetImageData(0, frame.data(), long(frame.size()), 5000) == VRS_OK;
            failed += !ok;
            VRSCloseCamera(0);
        }
    }
    state.counters["cycles"] = double(gCycles);
    state.counters["failed"] = double(failed);
    Report(state, before, Usage::now());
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
