// Full-frame 16-bit video through the public calls, beside a bare libusb client
// reading the same camera's stream with the same transfer plan. Run it under
// vrs-virtual, so the camera (and its memory and CPU) lives in another process:
//
//   vrs-virtual --camera "Merrow 455M PRO" --no-noise --unthrottled -- vrs_video_bench
//
// `--region=WIDTHxHEIGHT` streams a region from the sensor's corner instead: small
// regions (a frame of one 8 MiB transfer or less) are what runs at the highest
// frame rates. Every figure, the bare client's included, is then for that region.
//
// Figures: frames and megabytes per second delivered by VRSGetImageData; the CPU
// time this whole process spends per frame, beside that of one copy of a frame;
// the time from a frame being ready in the ring to VRSGetImageData's return; peak
// resident memory while streaming; and the bare client's frame rate and CPU per
// frame, measured the same way. bench/README.md says why the comparison is fair.
#include <benchmark/benchmark.h>
#include <libusb-1.0/libusb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ProcessFigures.h"
#include "VRSApi.h"

namespace {

using vrs::bench::CpuSeconds;
using vrs::bench::ThreadCount;

using Clock = std::chrono::steady_clock;

// Peak and current resident set, in MiB.
double StatusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

// Starts the peak resident set (VmHWM) afresh at the current one, so that each
// benchmark's peak is its own.
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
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

// One single-frame exposure after another, as `vrs capture` takes them: the peak
// memory, as frames, is the ring's slot the frame lands in and the caller's buffer.
void BM_SdkSingleFrame16(benchmark::State& state) {
    Camera& cam = TheCamera();
    if (!cam.ready) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    ResetPeakRss();
    for (auto _ : state) {
        if (VRSStartExposure(0, VRS_TRUE) != VRS_OK ||
            VRSGetImageData(0, cam.buffer.data(), cam.bytes(), 10000) != VRS_OK) {
            state.SkipWithError("no frame");
            break;
        }
        VRSStopExposure(0);
    }
    const double frame = double(cam.bytes()) / 1048576.0;
    // What the SDK and the caller's buffer add to the process before it opened.
    state.counters["peak_frames"] = (StatusMiB("VmHWM:") - cam.rssBeforeOpen) / frame;
    state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
}
BENCHMARK(BM_SdkSingleFrame16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Video for as long as the benchmark runs, each frame taken by `take`. The first
// frame, which includes the stream's start, is not counted.
template <typename Take>
void RunVideo(benchmark::State& state, Take take) {
    Camera& cam = TheCamera();
    ResetPeakRss();
    if (!cam.ready || VRSStartExposure(0, VRS_FALSE) != VRS_OK) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    take(cam);
    const double cpu0 = CpuSeconds();
    int64_t frames = 0;
    for (auto _ : state) {
        if (!take(cam)) {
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
    // Beyond the ring (its slots, as frames, and for a lent video the one kept for
    // exchanges) and the caller's buffer.
    state.counters["peak_frames"] =
        (StatusMiB("VmHWM:") - cam.rssBeforeOpen) / (double(cam.bytes()) / 1048576.0);
    state.counters["rss_growth_MiB"] = StatusMiB("VmRSS:") - cam.rssBeforeOpen;
    state.counters["receive_errors"] = dropped;
    state.counters["threads"] = ThreadCount();
}

void BM_SdkVideoFullFrame16(benchmark::State& state) {
    RunVideo(state, [](Camera& cam) {
        return VRSGetImageData(0, cam.buffer.data(), cam.bytes(), 5000) == VRS_OK;
    });
}
BENCHMARK(BM_SdkVideoFullFrame16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// The same video lent frame by frame (VRSLendImageData) instead of copied: what
// the delivery costs without its copy. Each frame is given back at once.
void BM_SdkVideoLentFullFrame16(benchmark::State& state) {
    RunVideo(state, [](Camera&) {
        const unsigned char* data = nullptr;
        long size = 0;
        if (VRSLendImageData(0, &data, &size, 5000) != VRS_OK) return false;
        return VRSReturnImageData(0, data) == VRS_OK;
    });
}
BENCHMARK(BM_SdkVideoLentFullFrame16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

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

// The bare client: the SDK has programmed the camera, streamed from it once and
// closed it, so the camera is set up the same whichever benchmarks ran before;
// this restarts the stream with the requests of a sensor start and reads the
// endpoint as the SDK does: frames cut into 8 MiB chunks with the last sized to
// the frame's remainder, two transfers in flight in turn.
struct BareStream {
    static constexpr int kChunk = 8 << 20;
    libusb_context* ctx = nullptr;
    libusb_device_handle* handle = nullptr;
    libusb_transfer* transfers[2] = {};
    std::unique_ptr<unsigned char[]> buffers[2];
    int64_t frameBytes = 0;
    int chunkCount = 0, lastChunk = 0, nextChunk = 0;  // chunk numbers from 0
    bool carriesLast[2] = {};                          // each transfer's chunk ends a frame
    int64_t frames = 0;                                // completed last chunks: frames received
    int64_t bytes = 0, shortChunks = 0;
    int inFlight = 0;  // callbacks run on the thread handling events: this one
    bool failed = false;
    const char* failure = "";  // the transfer status that ended the stream
    bool stopping = false;

    // Gives the transfer the next chunk of the plan and submits it.
    bool submitNext(libusb_transfer* t) {
        const bool last = nextChunk == chunkCount - 1;
        carriesLast[t == transfers[1]] = last;
        t->length = last ? lastChunk : kChunk;
        t->user_data = this;
        nextChunk = (nextChunk + 1) % chunkCount;
        return libusb_submit_transfer(t) == 0;
    }
    static void Done(libusb_transfer* t) {
        auto* self = static_cast<BareStream*>(t->user_data);
        if (t->status == LIBUSB_TRANSFER_COMPLETED) {
            self->bytes += t->actual_length;
            self->shortChunks += t->actual_length != t->length;
            if (self->carriesLast[t == self->transfers[1]]) ++self->frames;
            if (!self->stopping && self->submitNext(t)) return;
        }
        if (!self->stopping) {
            self->failed = true;
            self->failure =
                libusb_error_name(t->status == LIBUSB_TRANSFER_TIMED_OUT   ? LIBUSB_ERROR_TIMEOUT
                                  : t->status == LIBUSB_TRANSFER_STALL     ? LIBUSB_ERROR_PIPE
                                  : t->status == LIBUSB_TRANSFER_NO_DEVICE ? LIBUSB_ERROR_NO_DEVICE
                                                                           : LIBUSB_ERROR_IO);
        }
        --self->inFlight;
    }
    bool open(int64_t bytesPerFrame) {
        frameBytes = bytesPerFrame;
        chunkCount = int((frameBytes + kChunk - 1) / kChunk);
        lastChunk = int(frameBytes - int64_t(chunkCount - 1) * kChunk);
        if (libusb_init(&ctx) != 0) return false;
        handle = libusb_open_device_with_vid_pid(ctx, 0xA0A0, 0x4555);
        if (!handle) handle = libusb_open_device_with_vid_pid(ctx, 0xA0A0, 0x4554);
        if (!handle || libusb_claim_interface(handle, 0) != 0) return false;
        auto out = [&](uint8_t request, uint16_t value, uint16_t index) {
            return libusb_control_transfer(handle, 0x40, request, value, index, nullptr, 0, 500) >= 0;
        };
        // The SDK's close powered the sensor down (0x01A7): supplies on again; then
        // FX3 forwards data; sensor out of standby and powered; FPGA streams.
        if (!out(0xB0, 0, 0x01A7) || !out(0xA0, 1, 0) || !out(0xB0, 4, 0x0000) || !out(0xB0, 1, 0x019E) ||
            !out(0xC0, 0x10, 0))
            return false;
        for (int i = 0; i < 2; ++i) {
            buffers[i].reset(new unsigned char[kChunk]);
            transfers[i] = libusb_alloc_transfer(0);
            libusb_fill_bulk_transfer(transfers[i], handle, 0x81, buffers[i].get(), kChunk, Done, this, 5000);
            if (!submitNext(transfers[i])) return false;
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

// Once per process: the SDK streams, stops and closes; the bare client takes over.
bool StartBareStream() {
    Camera& cam = TheCamera();
    BareStream& stream = TheStream();
    if (stream.handle) return true;
    if (!cam.ready || VRSStartExposure(0, VRS_FALSE) != VRS_OK) return false;
    // The SDK's own stream start leaves the camera as a video run does.
    bool streamed = false;
    for (int attempt = 0; attempt < 3 && !streamed; ++attempt)
        streamed = VRSGetImageData(0, cam.buffer.data(), cam.bytes(), 5000) == VRS_OK;
    VRSStopExposure(0);
    VRSCloseCamera(0);
    return streamed && stream.open(int64_t(cam.bytes()) + 16);
}

void BM_BareLibusbStream(benchmark::State& state) {
    if (!StartBareStream()) {
        state.SkipWithError("bare client could not start the stream");
        return;
    }
    BareStream& stream = TheStream();
    timeval tv{0, 100000};
    // The first frame includes the stream's start, as in the SDK's benchmark.
    while (stream.frames < 1 && !stream.failed)
        libusb_handle_events_timeout_completed(stream.ctx, &tv, nullptr);
    const double cpu0 = CpuSeconds();
    // One iteration, one frame: libusb reaps every transfer that has completed,
    // resubmitted ones included, so one call can bring two frames; each is counted.
    int64_t taken = stream.frames;
    const int64_t taken0 = taken;
    for (auto _ : state) {
        while (stream.frames <= taken && !stream.failed)
            libusb_handle_events_timeout_completed(stream.ctx, &tv, nullptr);
        if (stream.failed) {
            state.SkipWithError((std::string("transfer failed: ") + stream.failure).c_str());
            break;
        }
        ++taken;
    }
    const double cpu = CpuSeconds() - cpu0;
    const int64_t frames = taken - taken0;
    state.SetBytesProcessed(frames * stream.frameBytes);
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    // The whole process: every thread this client has, not only this one.
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / double(frames) : 0.0;
    state.counters["threads"] = ThreadCount();
    state.counters["short_chunks"] = double(stream.shortChunks);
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
