// Bulk IN on 0x81 through libusb's asynchronous transfers.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "BusFixture.h"

namespace vrs::sim::test {
namespace {

// Reads 8 MiB blocks from a test device and compares them with a pattern computed from the stream
// position, so that lost or repeated data shows up. Tests set the device's chunk size, pause or
// stall first, then open it, submit, and pump libusb events until the transfer reports done. The
// bus and device counters show how the data travelled and whether the device was asked at all.
constexpr size_t kChunk = 8u << 20;

::testing::AssertionResult holdsPattern(const BulkTransfer& t, uint64_t streamOffset, size_t length) {
    // The status comes first, because a cancelled or stalled transfer should be reported as such
    // and not as a wrong length.
    if (t.status() != LIBUSB_TRANSFER_COMPLETED)
        return ::testing::AssertionFailure() << "status " << libusb_error_name(t.status());
    if (static_cast<size_t>(t.actual()) != length)
        return ::testing::AssertionFailure() << "actual " << t.actual() << ", want " << length;
    // The offset counts from the start of the device's stream, not of this buffer.
    for (size_t i = 0; i < length; ++i)
        if (t.data()[i] != TestDevice::patternAt(streamOffset + i))
            return ::testing::AssertionFailure() << "byte " << i << " differs";
    return ::testing::AssertionSuccess();
}

class Bulk : public TestDeviceFixture {};

// The device hands out data in pieces of this size (0: all the URB asks for).
class BulkChunks : public Bulk, public ::testing::WithParamInterface<size_t> {};

// Both transfers are queued before any event is handled. The first must take stream bytes 0 to
// 8388607 and the second must start at 8388608, whatever the size of the pieces.
TEST_P(BulkChunks, TwoTransfersInFlightGetConsecutiveData) {
    device_->setChunk(GetParam());
    openDevice();
    BulkTransfer a(handle_, kChunk), b(handle_, kChunk);
    ASSERT_EQ(a.submit(), 0);
    ASSERT_EQ(b.submit(), 0);
    ASSERT_TRUE(pumpUntil([&] { return a.done() && b.done(); }));
    EXPECT_TRUE(holdsPattern(a, 0, kChunk));
    EXPECT_TRUE(holdsPattern(b, kChunk, kChunk));
    const BusStats s = plugged_->stats();
    // With 3072-byte pieces an 8 MiB transfer needs 2731 of them, yet it must still count as a
    // single URB.
    EXPECT_EQ(s.submits, 2u) << "one URB per transfer";
    EXPECT_EQ(s.directUrbs, 2u);
    EXPECT_EQ(s.bulkBytes, 2 * kChunk);
}

INSTANTIATE_TEST_SUITE_P(Device, BulkChunks, ::testing::Values(0, 1u << 20, 3072),
                         [](const auto& info) { return "chunk" + std::to_string(info.param); });

TEST_F(Bulk, ShortPacketEndsTheTransfer) {
    // 1000 is no multiple of a 512- or 1024-byte packet, so the piece ends in a short packet,
    // which completes a bulk transfer early and without error.
    device_->setChunk(kChunk / 2 + 1000);
    openDevice();
    BulkTransfer t(handle_, kChunk);
    ASSERT_EQ(t.submit(), 0);
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
    EXPECT_TRUE(holdsPattern(t, 0, kChunk / 2 + 1000));
    // The buffer starts zeroed, so a zero just after the last received byte shows that it was left
    // alone.
    EXPECT_EQ(t.data()[kChunk / 2 + 1000], 0) << "nothing written past the data";
}

TEST_F(Bulk, PendingUntilTheDeviceWakesTheBus) {
    device_->setPaused(true);
    openDevice();
    BulkTransfer t(handle_, kChunk);
    ASSERT_EQ(t.submit(), 0);
    // The predicate is never true, so this handles events for the full 100 ms and gives a
    // premature completion time to appear.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(t.done());
    // Resuming from another thread lets the wake-up arrive while this one is waiting for events.
    std::thread waker([&] { device_->setPaused(false); });
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
    waker.join();
    EXPECT_TRUE(holdsPattern(t, 0, kChunk));
}

TEST_F(Bulk, CancelledTransferThenTheStreamGoesOn) {
    device_->setPaused(true);
    openDevice();
    BulkTransfer t(handle_, kChunk);
    ASSERT_EQ(t.submit(), 0);
    ASSERT_EQ(t.cancel(), 0);
    // Cancelling merely asks; the transfer belongs to libusb until its callback has run, and may
    // be submitted again after that.
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
    EXPECT_EQ(t.status(), LIBUSB_TRANSFER_CANCELLED);
    device_->setPaused(false);
    ASSERT_EQ(t.submit(), 0);
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
    // Offset 0 shows that the cancelled attempt used up none of the stream.
    EXPECT_TRUE(holdsPattern(t, 0, kChunk));
}

TEST_F(Bulk, StallHaltsTheEndpointUntilCleared) {
    device_->setBulkStall(true);
    openDevice();
    BulkTransfer t(handle_, kChunk);
    ASSERT_EQ(t.submit(), 0);
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
    EXPECT_EQ(t.status(), LIBUSB_TRANSFER_STALL);
    // Taken after the first stall, so that any further call to the device during the second
    // attempt would change the count.
    const unsigned asked = device_->bulkCalls();
    ASSERT_EQ(t.submit(), 0);
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
    EXPECT_EQ(t.status(), LIBUSB_TRANSFER_STALL);
    EXPECT_EQ(device_->bulkCalls(), asked) << "a halted endpoint does not ask the device";
    ASSERT_EQ(libusb_clear_halt(handle_, 0x81), 0);  // the test device stops stalling then
    ASSERT_EQ(t.submit(), 0);
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
    EXPECT_TRUE(holdsPattern(t, 0, kChunk));
}

TEST_F(Bulk, ForeignClientPidFallsBackToTheSocketPath) {
    const pid_t gone = fork();  // a pid that owns no memory of ours any more
    // _exit skips the exit handlers and stdio buffers the child inherited from the test process.
    if (gone == 0) _exit(0);
    // Reaping the child removes its process entry; until then the pid would still exist as a
    // zombie.
    waitpid(gone, nullptr, 0);
    bus_->setClientPid(gone);
    device_->setChunk(1u << 20);
    openDevice();
    BulkTransfer t(handle_, kChunk);
    ASSERT_EQ(t.submit(), 0);
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
    EXPECT_TRUE(holdsPattern(t, 0, kChunk));
    unsigned char b[4];
    EXPECT_EQ(libusb_control_transfer(handle_, 0xC0, TestDevice::kEcho, 7, 9, b, 4, 500), 4);
    // The reply begins with the low byte of the index, here 9.
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(plugged_->stats().socketUrbs, 1u);
    EXPECT_EQ(plugged_->stats().directUrbs, 0u);
}

// User plus system time of all threads in the process, so work done by the bus on a thread of its
// own counts too.
double processCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// An open handle with a transfer waiting must sleep in poll(), not spin on the node.
TEST_F(Bulk, IdleOpenHandleDoesNotSpin) {
    device_->setPaused(true);
    openDevice();
    BulkTransfer t(handle_, kChunk);
    ASSERT_EQ(t.submit(), 0);
    const double before = processCpuSeconds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Each call may sleep up to 100 ms, about ten wake-ups in the second. A busy loop would use
    // close to a full second of CPU time, far over the 0.3 allowed.
    while (std::chrono::steady_clock::now() < end) {
        timeval tv{0, 100000};
        libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
    }
    EXPECT_LT(processCpuSeconds() - before, 0.3);
    EXPECT_FALSE(t.done());
    // The transfer must be finished before its destructor frees it, so it is cancelled and its
    // callback awaited.
    ASSERT_EQ(t.cancel(), 0);
    ASSERT_TRUE(pumpUntil([&] { return t.done(); }));
}

}  // namespace
}  // namespace vrs::sim::test
