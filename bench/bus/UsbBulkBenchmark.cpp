// Frame streaming through VRSUsb's bulk ring from a virtual camera: 26 MP 16-bit
// frames received back to back in continuous capture, as the frame thread does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "VRSUsb.h"
#include "VirtualBus.h"
#include "VirtualCamera.h"

namespace {

// Times whole-frame receives by plugging a virtual camera into an in-process bus, starting it
// through VRSUsb, then reading frames into one reused buffer. Set-up sits outside the timed loop,
// and a failed set-up step or receive ends the run with an error. The rates count only frames
// received whole.
constexpr uint32_t kWidth = 6248, kHeight = 4176;
// Two bytes a pixel plus 16: 6248 * 4176 * 2 + 16 = 52,183,312 bytes.
constexpr uint32_t kFrameSize = kWidth * kHeight * 2 + 16;

// Member order matters: plugged is initialised from bus and camera, and destruction runs in
// reverse, so bus goes last.
struct Rig {
    std::unique_ptr<vrs::sim::VirtualBus> bus = std::make_unique<vrs::sim::VirtualBus>();
    std::shared_ptr<vrs::sim::VirtualCamera> camera = std::make_shared<vrs::sim::VirtualCamera>();
    std::shared_ptr<vrs::sim::PluggedDevice> plugged = bus->plug(camera);
};

void BM_UsbBulkRcv26MP(benchmark::State& state) {
    Rig rig;
    {
        VRSUsb usb;  // gone before the bus
        // The || chain stops at the first failure, so later steps run only after the earlier ones
        // succeeded.
        if (!rig.plugged || VRSUsb::GetCamerasCount() != 1 || !usb.OpenDevice(0) || !usb.UsbBulkBufInit() ||
            !usb.FpgaImgSizeSet(kWidth, kHeight, true, 0, false, 0, false) || !usb.FpgaExpTimeSet(0) ||
            !usb.Fx3CamStart() || !usb.FpgaStart() || !usb.UsbBulkBegin(kFrameSize, false)) {
            state.SkipWithError("camera set-up failed");
            return;
        }
        std::vector<uint8_t> frame(kFrameSize);
        int64_t frames = 0;
        for (auto _ : state) {
            uint32_t len = 0;
            if (usb.UsbBulkRcv(frame.data(), len, 1000, 365000, false) != UsbBulkResult::Frame) {
                state.SkipWithError("frame not received whole");
                break;
            }
            ++frames;
        }
        usb.UsbBulkClear();
        // Needs 64 bits: 83 frames already exceed 2^32 bytes.
        state.SetBytesProcessed(frames * int64_t{kFrameSize});
        state.SetItemsProcessed(frames);
        state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    }
}
// Wall time sets the run length and rates, so time spent waiting for frames counts.
BENCHMARK(BM_UsbBulkRcv26MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    vrs::sim::ensurePreloaded(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever remains is a mistyped argument.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
