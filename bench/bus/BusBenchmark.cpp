// Bulk IN throughput and control-transfer latency through libusb against a device
// on the virtual bus, in this process.
#include <benchmark/benchmark.h>
#include <libusb.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <numeric>
#include <vector>

#include "VirtualBus.h"

namespace vrs::sim {
namespace {

// Streams a fixed pattern as fast as it is asked for; echoes vendor requests.
class StreamDevice : public UsbDevice {
  public:
    // The iota value is a uint8_t, so it wraps after 255 and the buffer holds 0 to 255 over and
    // over. Filling it once here leaves bulkIn with no data to generate.
    StreamDevice() : pattern_(kChunk) { std::iota(pattern_.begin(), pattern_.end(), uint8_t{0}); }

    UsbIdentity identity() const override {
        return {0xA0A0, 0x4242, 0x0100, UsbSpeed::Super, "Bench", "Stream", "B1"};
    }
    // Replies depend on bmRequestType alone: 0x40, a vendor request to the device, gets the
    // default reply, and anything else gets wValue back low byte first, so 0x1234 returns 34 12 00
    // 00.
    ControlReply control(const SetupPacket& s, std::span<const uint8_t>) override {
        if (s.bmRequestType == 0x40) return {};
        return {ControlReply::Status::Ack, {uint8_t(s.wValue), uint8_t(s.wValue >> 8), 0, 0}};
    }
    // Hands out a pointer into pattern_ rather than a copy, which holds because the vector is not
    // changed after construction. A request above kChunk gets only kChunk bytes.
    BulkChunk bulkIn(uint8_t, size_t maxLength) override {
        return {BulkChunk::Status::Data, pattern_.data(), std::min(maxLength, pattern_.size())};
    }

    static constexpr size_t kChunk = 8u << 20;

  private:
    std::vector<uint8_t> pattern_;
};

// One bus, device and open handle for the whole run.
struct Rig {
    // Any failure aborts the process, so the benchmarks can use rig->handle without checking it.
    Rig() {
        bus = std::make_unique<VirtualBus>();
        plugged = bus->plug(std::make_shared<StreamDevice>());
        if (!plugged || libusb_init(&ctx) != 0) abort();
        handle = libusb_open_device_with_vid_pid(ctx, 0xA0A0, 0x4242);
        if (!handle || libusb_claim_interface(handle, 0) != 0) abort();
    }
    // Releases in reverse order of set-up: interface, handle and context first, while the device
    // and bus that serve them still exist.
    ~Rig() {
        libusb_release_interface(handle, 0);
        libusb_close(handle);
        libusb_exit(ctx);
        plugged.reset();
        bus.reset();
    }
    std::unique_ptr<VirtualBus> bus;
    std::shared_ptr<PluggedDevice> plugged;
    libusb_context* ctx = nullptr;
    libusb_device_handle* handle = nullptr;
};

Rig* rig = nullptr;

// Shared by onBulk and the benchmark loop without a lock, because libusb runs callbacks on the
// thread that is inside libusb_handle_events, here the loop's own.
struct Stream {
    std::deque<libusb_transfer*> completed;
    int inFlight = 0;
};

// Queues failed and completed transfers alike; the receiving loop checks the status and does the
// resubmitting.
void LIBUSB_CALL onBulk(libusb_transfer* t) {
    auto* s = static_cast<Stream*>(t->user_data);
    --s->inFlight;
    s->completed.push_back(t);
}

// One iteration is one completed transfer, resubmitted by the receiving loop as the
// SDK's frame thread does, with `depth` transfers kept in flight.
void BM_BulkInStream(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const int depth = static_cast<int>(state.range(1));
    Stream s;
    std::vector<std::vector<unsigned char>> buffers(depth, std::vector<unsigned char>(size));
    std::vector<libusb_transfer*> transfers;
    for (int i = 0; i < depth; ++i) {
        libusb_transfer* t = libusb_alloc_transfer(0);
        libusb_fill_bulk_transfer(t, rig->handle, 0x81, buffers[i].data(), static_cast<int>(size), onBulk, &s,
                                  0);
        transfers.push_back(t);
        // Only accepted submissions are counted, since a refused one gets no callback and the
        // drain below would wait for it for ever.
        if (libusb_submit_transfer(t) == 0) ++s.inFlight;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        while (s.completed.empty() && s.inFlight > 0) libusb_handle_events(rig->ctx);
        if (s.completed.empty()) break;
        libusb_transfer* t = s.completed.front();
        s.completed.pop_front();
        // A short transfer counts as a failure too, so every counted iteration stands for exactly
        // size bytes.
        if (t->status != LIBUSB_TRANSFER_COMPLETED || static_cast<size_t>(t->actual_length) != size) {
            state.SkipWithError("bulk transfer failed");
            break;
        }
        bytes += t->actual_length;
        if (libusb_submit_transfer(t) == 0) ++s.inFlight;
    }
    while (s.inFlight > 0) libusb_handle_events(rig->ctx);
    // libusb forbids freeing an active transfer, so this follows the drain. The vector lists each
    // transfer once, whether or not it is still queued in completed.
    for (auto* t : transfers) libusb_free_transfer(t);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BulkInStream)
    ->Args({8 << 20, 2})
    ->Args({1 << 20, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ControlIn(benchmark::State& state) {
    unsigned char b[4];
    for (auto _ : state)
        if (libusb_control_transfer(rig->handle, 0xC0, 0x01, 0x1234, 0, b, 4, 500) != 4)
            state.SkipWithError("control IN failed");
}
BENCHMARK(BM_ControlIn)->Unit(benchmark::kMicrosecond)->UseRealTime();

// On success libusb returns the length of the data stage, so all 16 bytes must be accepted.
void BM_ControlOut(benchmark::State& state) {
    unsigned char b[16] = {};
    for (auto _ : state)
        if (libusb_control_transfer(rig->handle, 0x40, 0x03, 0, 0, b, sizeof b, 500) != sizeof b)
            state.SkipWithError("control OUT failed");
}
BENCHMARK(BM_ControlOut)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vrs::sim

int main(int argc, char** argv) {
    // Gets the full argument list, before Initialize removes the benchmark flags from it.
    vrs::sim::ensurePreloaded(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vrs::sim::Rig rig;  // the bus before libusb_init, after the re-exec
    vrs::sim::rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
