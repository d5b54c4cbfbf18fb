// Full-frame 16-bit video through the public calls, beside a bare libusb client
// reading the same camera's stream. Run it under vrs-virtual, so the camera (and
// its memory and CPU) lives in another process:
//
//   vrs-virtual --camera "Merrow 455M PRO" --no-noise --unthrottled -- vrs_video_bench
//
// `--region=WIDTHxHEIGHT` streams a region from the sensor's corner instead: small
// regions (a frame of one 8 MiB transfer or less) are what runs at the highest
// frame rates. Every figure, the bare client's included, is then for that region.
//
// Figures: frames and megabytes per second delivered by VRSGetImageData; the CPU
// time this process spends per frame (capture thread and caller), beside that of
// one copy of a frame; the time from
// a frame being ready in the ring to VRSGetImageData's return; peak resident
// memory while streaming; and the bare client's byte rate.
#include <benchmark/benchmark.h>
#include <libusb-1.0/libusb.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VRSApi.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Peak and current resident set, in MiB.
double StatusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

// The region streamed; 0 x 0 is the whole sensor.
int regionWidth = 0, regionHeight = 0;

struct Camera {
    int width = 0, height = 0;
    bool ready = false;
    std::vector<unsigned char> buffer;
    double rssBeforeOpen = 0;

    Camera() {
        rssBeforeOpen = StatusMiB("VmRSS:");
        if (VRSGetCameraCount() < 1 || VRSOpenCamera(0) != VRS_OK || VRSInitCamera(0) != VRS_OK) return;
        _VRSCameraProperties p{};
        VRSGetCameraPropertiesByID(0, &p);
        width = regionWidth > 0 ? regionWidth : p.maxWidth;
        height = regionHeight > 0 ? regionHeight : p.maxHeight;
        _VRSConfigValue exposure{};
        exposure.intValue = 1000;
        ready = VRSSetImageFormat(0, VRS_RAW16) == VRS_OK && VRSSetImageSize(0, width, height) == VRS_OK &&
                VRSSetConfig(0, VRS_EXPOSURE, exposure, VRS_FALSE) == VRS_OK;
        buffer.resize(size_t(width) * height * 2);
    }
    ~Camera() { VRSCloseCamera(0); }
    long bytes() const { return long(buffer.size()); }
};

Camera& TheCamera() {
    static Camera camera;
    return camera;
}

void BM_SdkVideoFullFrame16(benchmark::State& state) {
    Camera& cam = TheCamera();
    if (!cam.ready || VRSStartExposure(0, VRS_FALSE) != VRS_OK) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    // The first frame includes the stream's start.
    VRSGetImageData(0, cam.buffer.data(), cam.bytes(), 5000);
    const double cpu0 = CpuSeconds();
    int64_t frames = 0;
    for (auto _ : state) {
        if (VRSGetImageData(0, cam.buffer.data(), cam.bytes(), 5000) != VRS_OK) {
            state.SkipWithError("no frame");
            break;
        }
        ++frames;
    }
    const double cpu = CpuSeconds() - cpu0;
    int dropped = 0;
    VRSGetDroppedImagesCount(0, &dropped);
    VRSStopExposure(0);
    state.SetBytesProcessed(frames * cam.bytes());
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / double(frames) : 0.0;
    state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
    state.counters["rss_growth_MiB"] = StatusMiB("VmRSS:") - cam.rssBeforeOpen;
    state.counters["receive_errors"] = dropped;
}
BENCHMARK(BM_SdkVideoFullFrame16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// The yardstick of cpu_ms_per_frame: one copy of a full frame between two
// buffers already in memory, as the delivery into the caller's buffer makes.
void BM_OneFrameCopy16(benchmark::State& state) {
    Camera& cam = TheCamera();
    if (cam.bytes() == 0) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    std::vector<unsigned char> from(cam.buffer.size(), 1), to(cam.buffer.size(), 2);
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * cam.bytes());
    state.counters["cpu_ms_per_frame"] = (CpuSeconds() - cpu0) * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_OneFrameCopy16)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ready in the ring to the caller's buffer filled: the pipeline and copy.
void BM_SdkFrameReadyToReturn(benchmark::State& state) {
    Camera& cam = TheCamera();
    if (!cam.ready || VRSStartExposure(0, VRS_FALSE) != VRS_OK) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        _VRSBool isReady = VRS_FALSE;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (isReady != VRS_TRUE && Clock::now() < deadline) VRSImageReady(0, &isReady);
        state.ResumeTiming();
        if (VRSGetImageData(0, cam.buffer.data(), cam.bytes(), 0) != VRS_OK) {
            state.SkipWithError("no frame");
            break;
        }
    }
    VRSStopExposure(0);
}
BENCHMARK(BM_SdkFrameReadyToReturn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The bare client: the SDK has programmed the camera and closed it; this restarts
// the stream with the four requests of a sensor start and reads the endpoint
// with two 8 MiB transfers in flight.
struct BareStream {
    static constexpr int kTransfer = 8 << 20;
    libusb_context* ctx = nullptr;
    libusb_device_handle* handle = nullptr;
    libusb_transfer* transfers[2] = {};
    std::unique_ptr<unsigned char[]> buffers[2];
    std::atomic<int64_t> bytes{0};
    int inFlight = 0;  // callbacks run on the thread handling events: this one
    bool failed = false;
    bool stopping = false;

    static void Done(libusb_transfer* t) {
        auto* self = static_cast<BareStream*>(t->user_data);
        if (t->status == LIBUSB_TRANSFER_COMPLETED) {
            self->bytes += t->actual_length;
            if (!self->stopping && libusb_submit_transfer(t) == 0) return;
        }
        if (!self->stopping) self->failed = true;
        --self->inFlight;
    }
    bool open() {
        if (libusb_init(&ctx) != 0) return false;
        handle = libusb_open_device_with_vid_pid(ctx, 0xA0A0, 0x4555);
        if (!handle) handle = libusb_open_device_with_vid_pid(ctx, 0xA0A0, 0x4554);
        if (!handle || libusb_claim_interface(handle, 0) != 0) return false;
        auto out = [&](uint8_t request, uint16_t value, uint16_t index) {
            return libusb_control_transfer(handle, 0x40, request, value, index, nullptr, 0, 500) >= 0;
        };
        // FX3 forwards data; sensor out of standby and powered; FPGA streams.
        if (!out(0xA0, 1, 0) || !out(0xB0, 4, 0x0000) || !out(0xB0, 1, 0x019E) || !out(0xC0, 0x10, 0))
            return false;
        for (int i = 0; i < 2; ++i) {
            buffers[i].reset(new unsigned char[kTransfer]);
            transfers[i] = libusb_alloc_transfer(0);
            libusb_fill_bulk_transfer(transfers[i], handle, 0x81, buffers[i].get(), kTransfer, Done, this,
                                      5000);
            if (libusb_submit_transfer(transfers[i]) != 0) return false;
            ++inFlight;
        }
        return true;
    }
    ~BareStream() {
        stopping = true;
        for (auto* t : transfers)
            if (t) libusb_cancel_transfer(t);
        timeval tv{0, 100000};
        while (inFlight > 0) libusb_handle_events_timeout_completed(ctx, &tv, nullptr);
        for (auto* t : transfers)
            if (t) libusb_free_transfer(t);
        if (handle) {
            libusb_release_interface(handle, 0);
            libusb_close(handle);
        }
        if (ctx) libusb_exit(ctx);
    }
};

BareStream& TheStream() {
    static BareStream stream;
    return stream;
}

void BM_BareLibusbStream(benchmark::State& state) {
    Camera& cam = TheCamera();
    if (!cam.ready) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    VRSCloseCamera(0);
    BareStream& stream = TheStream();
    if (!stream.handle && !stream.open()) {
        state.SkipWithError("bare client could not start the stream");
        return;
    }
    const int64_t frameBytes = int64_t(TheCamera().bytes()) + 16;
    timeval tv{0, 100000};
    for (auto _ : state) {
        // One iteration: one frame's worth of bytes.
        const int64_t target = stream.bytes + frameBytes;
        while (stream.bytes < target && !stream.failed)
            libusb_handle_events_timeout_completed(stream.ctx, &tv, nullptr);
        if (stream.failed) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * frameBytes);
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareLibusbStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::sscanf(argv[i], "--region=%dx%d", &regionWidth, &regionHeight) == 2) continue;
        argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
