// Bulk image streaming through the real libusb from a virtual camera's frame stream:
// chunking, the two receive slots, results for short, dropped and missing frames,
// recovery after a time-out or a stall, and the link going away mid-stream.
#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "FrameStream.h"
#include "VRSImgBuf.h"
#include "VRSUsb.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kChunk = VRSUsb::kBulkChunkSize;
constexpr uint32_t kFastPace = 365000;  // chunk wait 250 ms
constexpr uint32_t kFirstWait = 1000;

// The ring's state, which the tests check between calls.
class BulkProbe : public VRSUsb {
  public:
    const UsbRcvBuf& slot(int i) const { return rcvBufs[i]; }
    uint32_t chunks() const { return chunkCount; }
    uint32_t lastChunk() const { return lastChunkSize; }
    bool continues() const { return isBulkContinue; }
    bool haltClearPending() const { return needClearHalt; }
    int lastStatus() const { return lastTransferStatus; }
    bool submitted(int i) const { return rcvBufs[i].isSubmitted; }
    uint32_t receiving() const { return rcvFrame; }
};

// Index of the first differing byte, or -1 when equal.
long firstDifference(const Bytes& got, const Bytes& want) {
    if (got.size() != want.size()) return long(std::min(got.size(), want.size()));
    const auto m = std::mismatch(got.begin(), got.end(), want.begin());
    return m.first == got.end() ? -1 : long(m.first - got.begin());
}

class UsbBulk : public testing::Test {
  protected:
    void SetUp() override {
        cam = &rig.plug({.productId = 0x5854});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        ASSERT_TRUE(usb.OpenDevice(0));
        ASSERT_TRUE(usb.UsbBulkBufInit());
    }

    // Programs frames of `bytes` on the wire, envelope included, and starts the stream.
    // A size that is no whole number of words is made by shortening the first frame.
    sim::FrameFormat stream(uint32_t bytes, uint64_t exposureUs = 0) {
        const uint32_t words = (bytes - sim::FrameStream::kEnvelope + 3) / 4;
        const uint32_t whole = words * 4 + uint32_t(sim::FrameStream::kEnvelope);
        if (whole != bytes) cam->model->shortenNextFrame(whole - bytes);
        uint8_t size[8] = {
            0, 0, 0, 0, uint8_t(words), uint8_t(words >> 8), uint8_t(words >> 16), uint8_t(words >> 24)};
        EXPECT_TRUE(usb.Fx3FpgaWrite(2, uint8_t(0x80)));
        EXPECT_TRUE(usb.Fx3FpgaWrite(1, uint8_t(1)));
        EXPECT_TRUE(usb.Fx3FpgaWrite(12, size, sizeof size));
        EXPECT_TRUE(usb.Fx3FpgaWrite(1, uint8_t(0)));
        EXPECT_TRUE(usb.FpgaExpTimeSet(exposureUs));
        EXPECT_TRUE(usb.Fx3CamStart());
        EXPECT_TRUE(usb.FpgaStart());
        return cam->model->frameFormat();
    }

    void stopStream() {
        EXPECT_TRUE(usb.FpgaStop());
        EXPECT_TRUE(usb.Fx3CamStop());
    }

    UsbBulkResult receive(Bytes& into, uint32_t frameSize, bool single) {
        into.assign(frameSize, 0xCD);
        uint32_t len = 0;
        const UsbBulkResult r = usb.UsbBulkRcv(into.data(), len, kFirstWait, kFastPace, single);
        into.resize(std::min(len, frameSize));
        return r;
    }

    uint64_t bulkBytes() const { return cam->plug->stats().bulkBytes; }

    VirtualRig rig{false};  // outlives the link's libusb context
    RigCamera* cam = nullptr;
    BulkProbe usb;
};

// The wait is for the bytes of the chunk asked for: a small frame's one chunk is
// due after its own transfer time, not after that of a full 8 MiB chunk.
TEST(UsbBulkWait, ChunkWaitFollowsThePaceAndTheChunksSize) {
    struct Case {
        uint32_t pace, chunkBytes, waitMs;
    } const cases[] = {
        {365000, VRSUsb::kBulkChunkSize, 250},  // 22 + 200, raised to the floor
        {1000, VRSUsb::kBulkChunkSize, 8588},   // 8388 + 200
        {41943, VRSUsb::kBulkChunkSize, 400},   // exactly 200 ms of data
        {0, VRSUsb::kBulkChunkSize, 8388808},   // no pace known: the slowest one, never a division by zero
        {UINT32_MAX, VRSUsb::kBulkChunkSize, 250},
        {1000, 2048, 250},      // a 64 x 16 subframe: 2 ms of data, the floor
        {1000, 1048576, 1248},  // 1 MiB of the last chunk: 1048 + 200
        {1000, 0, 250},
        {1000, UINT32_MAX, 8588},  // never longer than a whole chunk's wait
    };
    for (const Case& c : cases)
        EXPECT_EQ(VRSUsb::BulkChunkWaitMs(c.pace, c.chunkBytes), c.waitMs) << c.pace << " " << c.chunkBytes;
    EXPECT_EQ(VRSUsb::BulkChunkWaitMs(1000), 8588u) << "a whole chunk unless told otherwise";
}

TEST_F(UsbBulk, SingleFramesAreCutIntoChunksOfEightMebibytes) {
    struct Case {
        uint32_t frameSize, chunks, lastChunk;
    } const cases[] = {
        {kChunk, 1, kChunk},
        {kChunk + 1, 2, 1},
        {2 * kChunk + 1000, 3, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameSize);
        stream(c.frameSize);
        const uint32_t number = cam->model->nextFrameNumber();
        const uint64_t before = bulkBytes();
        ASSERT_TRUE(usb.UsbBulkBegin(c.frameSize, true));
        EXPECT_EQ(usb.chunks(), c.chunks);
        EXPECT_EQ(usb.lastChunk(), c.lastChunk);
        EXPECT_TRUE(usb.submitted(0));
        EXPECT_EQ(usb.submitted(1), c.chunks > 1) << "a one-chunk frame uses slot 0 only";

        Bytes got;
        EXPECT_EQ(receive(got, c.frameSize, true), UsbBulkResult::Frame);
        EXPECT_EQ(got.size(), c.frameSize);
        EXPECT_FALSE(usb.submitted(0) || usb.submitted(1)) << "nothing requested past the frame";
        EXPECT_EQ(bulkBytes() - before, c.frameSize);
        if (c.chunks == 3) {
            // Slot 0 came back for chunk 3; slot 1 kept chunk 2 and was not resubmitted.
            EXPECT_TRUE(usb.slot(0).isFrameLast);
            EXPECT_EQ(usb.slot(0).requestLength, int(c.lastChunk));
            EXPECT_FALSE(usb.slot(1).isFrameLast);
            EXPECT_EQ(usb.slot(1).requestLength, int(kChunk));
        }
        if (c.frameSize % 4 == 0) {
            const Bytes want = sim::FrameStream::expectedFrame(cam->model->frameFormat(), number);
            EXPECT_EQ(firstDifference(got, want), -1);
        }
        usb.UsbBulkClear();
        stopStream();
    }
}

TEST_F(UsbBulk, ContinuousCaptureKeepsBothSlotsBusyAndFramesWhole) {
    // One-chunk frames, then frames of two chunks whose second chunk ends off a packet.
    for (const uint32_t frameSize : {uint32_t(1 << 20) + 16, kChunk + 4100}) {
        SCOPED_TRACE(frameSize);
        const uint32_t firstNumber = cam->model->nextFrameNumber();
        const sim::FrameFormat format = stream(frameSize);
        ASSERT_TRUE(usb.UsbBulkBegin(frameSize, false));
        EXPECT_TRUE(usb.submitted(0) && usb.submitted(1));
        for (uint32_t k = 0; k < 4; ++k) {
            Bytes got;
            ASSERT_EQ(receive(got, frameSize, false), UsbBulkResult::Frame) << "frame " << k;
            EXPECT_EQ(firstDifference(got, sim::FrameStream::expectedFrame(format, firstNumber + k)), -1)
                << "frame " << k;
            EXPECT_TRUE(usb.submitted(0) && usb.submitted(1)) << "frame " << k;
            EXPECT_TRUE(usb.continues());
        }
        usb.UsbBulkClear();
        EXPECT_FALSE(usb.submitted(0) || usb.submitted(1));
        stopStream();
    }
}

TEST_F(UsbBulk, ShortFrameYieldsZero) {
    const uint32_t frameSize = (1 << 20) + 16;
    stream(frameSize);
    cam->model->shortenNextFrame(100);
    ASSERT_TRUE(usb.UsbBulkBegin(frameSize, true));
    Bytes got;
    EXPECT_EQ(receive(got, frameSize, true), UsbBulkResult::WrongLength);
    EXPECT_EQ(got.size(), frameSize - 100);
}

TEST_F(UsbBulk, FrameWithoutDestinationIsReceivedAndDropped) {
    const uint32_t frameSize = (1 << 20) + 16;
    const sim::FrameFormat format = stream(frameSize);
    ASSERT_TRUE(usb.UsbBulkBegin(frameSize, false));
    uint32_t len = 77;
    EXPECT_EQ(usb.UsbBulkRcv(nullptr, len, kFirstWait, kFastPace, false), UsbBulkResult::NoMemory);
    EXPECT_EQ(len, 0u);
    Bytes got;
    ASSERT_EQ(receive(got, frameSize, false), UsbBulkResult::Frame);
    EXPECT_EQ(firstDifference(got, sim::FrameStream::expectedFrame(format, 1)), -1)
        << "the dropped frame was consumed whole";
    usb.UsbBulkClear();
}

TEST_F(UsbBulk, ReceivedFramePassesTheFrameRing) {
    const uint32_t payload = 1000 * 800 * 2;
    const sim::FrameFormat format = stream(payload + 16);
    VRSImgBuf ring(payload);
    ASSERT_TRUE(usb.UsbBulkBegin(payload + 16, true));
    uint32_t len = 0;
    ASSERT_EQ(usb.UsbBulkRcv(ring.IdleBufGet(), len, kFirstWait, kFastPace, true), UsbBulkResult::Frame);
    ASSERT_EQ(ring.ImgBufInsert(len, false), VRSRingInsert::Published);
    unsigned got = 0;
    const uint8_t* pixels = ring.ImgBufGet(got, 0);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(got, payload);
    const Bytes want = sim::FrameStream::expectedFrame(format, 0);
    EXPECT_TRUE(std::equal(pixels, pixels + payload, want.begin() + 12));
}

// Frames received into ring slots as the frame thread does: each frame in its
// slot, the next frame's first chunks straight into the free slot after it, and a
// one-chunk frame after that into the slot after both while the ring holds no
// frame when it is asked for. The consumer keeps up, falls behind, fills the ring;
// a frame is refused, so the frames after it, already on their way into later
// slots, must move to the slots they are published from, and the slot named for
// one of them must not be named again for the frame after it. Every frame
// published is whole, no transfer ever writes a slot once published or the bytes
// another transfer writes, and the frames land where the script says.
TEST_F(UsbBulk, FramesLandInTheRingSlotsTheyAreGiven) {
    enum Step { Take, Refuse, Keep, TakeAll };
    // How the frame received reached its slot: written there by its transfer,
    // moved from another slot, copied from the link's buffer.
    enum Landing { Any, Direct, Moved, Copied };
    struct Move {
        Step step;
        Landing landing;
    };
    struct Script {
        const char* name;
        uint32_t frameSize;
        std::vector<Move> moves;
    } const scripts[] = {
        // Both chunks of each frame read ahead into the next frame's slot.
        {"two chunks",
         kChunk + 4100,
         {{Take},
          {Take},
          {Refuse},
          {Take},
          {Keep},
          {Keep},
          {Keep},
          {Keep},
          {TakeAll},
          {Refuse},
          {Keep},
          {TakeAll},
          {Take}}},
        {"one chunk",
         (1 << 20) + 16,
         {{Take, Copied},  // the first two frames are asked for before any slot is named
          {Take, Copied},
          {Take, Direct},
          {Refuse, Direct},
          {Take, Moved},   // into the slot of the refused frame
          {Take, Moved},   // likewise: everything moves up by one slot
          {Keep, Copied},  // its slot was already another frame's: the link's buffer
          {Keep, Direct},
          {Keep, Direct},
          {Keep, Any},  // ring full: dropped
          {TakeAll},
          {Take, Copied},  // asked for while frames were held
          {Take, Copied},  // asked for while the ring was full
          {Take, Direct},
          {Take, Direct}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        const uint32_t frameSize = script.frameSize;
        const uint32_t firstNumber = cam->model->nextFrameNumber();
        const sim::FrameFormat format = stream(frameSize);
        VRSImgBuf ring(frameSize - 16);
        const std::function<uint8_t*()> later = [&ring] { return ring.LaterFillSlot(); };
        std::vector<std::pair<const uint8_t*, uint32_t>> kept;  // slot payload, frame number
        // Envelope included: every frame's pixels are alike, only its number tells it apart.
        auto check = [&](const uint8_t* pixels, uint32_t number) {
            const Bytes want = sim::FrameStream::expectedFrame(format, number);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels - 12)) << "frame " << number;
        };
        auto inSlot = [&](const uint8_t* p, const uint8_t* slot) {
            return slot && p >= slot && p < slot + ring.SlotSize();
        };
        auto landing = [&](const UsbRcvBuf& t, const uint8_t* data) {
            if (t.target == t.buffer.get()) return Copied;
            return t.target == data + t.offset ? Direct : Moved;
        };
        ASSERT_TRUE(usb.UsbBulkBegin(frameSize, false));
        uint32_t number = firstNumber;
        for (const auto& [step, expected] : script.moves) {
            SCOPED_TRACE(testing::Message() << "frame " << number << ", step " << int(step));
            if (step == TakeAll) {
                for (const auto& [pixels, n] : kept) {
                    unsigned len = 0;
                    ASSERT_EQ(ring.ImgBufGet(len, 0), pixels);
                    check(pixels, n);
                    ring.ImgBufDel();
                }
                kept.clear();
                continue;
            }
            uint8_t* data = ring.FillSlot();
            uint8_t* next = ring.NextFillSlot();
            // The transfer of the frame received now, as it was submitted.
            const int mine = usb.slot(0).frame == usb.receiving() ? 0 : 1;
            ASSERT_EQ(usb.slot(mine).frame, usb.receiving());
            const Landing landed = landing(usb.slot(mine), data);
            uint32_t len = 0;
            const UsbBulkResult r = usb.UsbBulkRcv(data, len, kFirstWait, kFastPace, false, next, later);
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(usb.submitted(i));
                const uint8_t* target = usb.slot(i).target;
                EXPECT_FALSE(inSlot(target, data)) << "a transfer still writes the frame just received";
                for (const auto& k : kept)
                    EXPECT_FALSE(inSlot(target, k.first)) << "a transfer writes a held frame";
                if (frameSize > kChunk) {
                    if (next)
                        EXPECT_EQ(target, next + usb.slot(i).offset)
                            << "the next frame is not received in place";
                    else
                        EXPECT_EQ(target, usb.slot(i).buffer.get());
                }
            }
            const UsbRcvBuf &a = usb.slot(0), &b = usb.slot(1);
            EXPECT_TRUE(a.target + a.requestLength <= b.target || b.target + b.requestLength <= a.target)
                << "two transfers write the same bytes";
            if (expected != Any) {
                EXPECT_EQ(landed, expected);
            }
            if (!data) {
                EXPECT_EQ(r, UsbBulkResult::NoMemory) << "a full ring drops the frame";
                ++number;
                continue;
            }
            ASSERT_EQ(r, UsbBulkResult::Frame);
            ASSERT_EQ(len, frameSize);
            if (step == Refuse) {
                ++number;
                continue;
            }
            ASSERT_EQ(ring.ImgBufInsert(len, false), VRSRingInsert::Published);
            if (step == Keep) {
                kept.emplace_back(data + 12, number++);
                continue;
            }
            unsigned got = 0;
            const uint8_t* pixels = ring.ImgBufGet(got, 0);
            ASSERT_EQ(pixels, data + 12);
            check(pixels, number++);
            ring.ImgBufDel();
        }
        usb.UsbBulkClear();
        stopStream();
    }
}

// A controller that never gives a discarded transfer back: when the transfer
// writes frame memory, the link says so once (that memory must never be handed
// out again); when it only writes its own buffer, there is nothing to say.
TEST_F(UsbBulk, ATransferNeverTakenBackIntoFrameMemoryIsReported) {
    const uint32_t frameSize = kChunk + 4100;
    for (const bool intoTheRing : {true, false}) {
        SCOPED_TRACE(intoTheRing ? "next frame into the ring" : "next frame into the link's buffers");
        // One frame, then silence: the next frame's transfers stay out.
        cam->model->setBulkFault(sim::BulkFault::Silent, 2);
        stream(frameSize);
        VRSImgBuf ring(frameSize - 16);
        ASSERT_TRUE(usb.UsbBulkBegin(frameSize, false));
        uint32_t len = 0;
        ASSERT_EQ(usb.UsbBulkRcv(ring.FillSlot(), len, kFirstWait, kFastPace, false,
                                 intoTheRing ? ring.NextFillSlot() : nullptr),
                  UsbBulkResult::Frame);
        cam->plug->setDiscardsIgnored(true);
        usb.UsbBulkClear();
        EXPECT_TRUE(usb.submitted(0) && usb.submitted(1)) << "nothing came back";
        EXPECT_EQ(usb.TakeLostFrameMemory(), intoTheRing);
        EXPECT_FALSE(usb.TakeLostFrameMemory()) << "said once";
        // The transfers end by themselves once data flows; the ring outlives them.
        cam->plug->setDiscardsIgnored(false);
        cam->model->clearBulkFaults();
        usb.UsbBulkClear();
        EXPECT_FALSE(usb.submitted(0) || usb.submitted(1));
        EXPECT_FALSE(usb.TakeLostFrameMemory());
        stopStream();
    }
}

// After a time-out or a stall the frame thread clears the ring and resets the
// endpoint; the halt is cleared and the next frame arrives whole.
TEST_F(UsbBulk, ClearAndResetRecoverFromTimeOutAndStall) {
    const uint32_t frameSize = (1 << 20) + 16;
    enum class Fault { Pause, Stall };
    for (const Fault fault : {Fault::Pause, Fault::Stall}) {
        SCOPED_TRACE(fault == Fault::Pause ? "time-out" : "stall");
        const sim::FrameFormat format = stream(frameSize);
        if (fault == Fault::Pause) cam->model->pauseStream(true);
        if (fault == Fault::Stall) cam->model->stallBulkOnce();
        ASSERT_TRUE(usb.UsbBulkBegin(frameSize, true));
        Bytes got;
        const auto start = std::chrono::steady_clock::now();
        const UsbBulkResult r = receive(got, frameSize, true);
        if (fault == Fault::Pause) {
            EXPECT_EQ(r, UsbBulkResult::Failed);
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250 + kFirstWait))
                << "the first chunk waits for the exposure as well";
            EXPECT_TRUE(usb.submitted(0)) << "left for UsbBulkClear to cancel";
            EXPECT_FALSE(usb.UsbBulkBegin(frameSize, true)) << "a slot still out is not refilled";
        } else {
            EXPECT_EQ(r, UsbBulkResult::WrongLength);
            EXPECT_EQ(usb.lastStatus(), LIBUSB_TRANSFER_STALL);
        }
        const auto stats = cam->plug->stats();
        usb.UsbBulkClear();
        EXPECT_FALSE(usb.submitted(0));
        EXPECT_EQ(cam->plug->stats().discards - stats.discards, fault == Fault::Pause ? 1u : 0u);
        EXPECT_TRUE(usb.haltClearPending());
        EXPECT_TRUE(usb.UsbBulkReset());
        EXPECT_FALSE(usb.haltClearPending());
        EXPECT_EQ(cam->plug->stats().clearHalts - stats.clearHalts, 1u);

        cam->model->pauseStream(false);
        const uint32_t next = cam->model->nextFrameNumber();
        ASSERT_TRUE(usb.UsbBulkBegin(frameSize, true));
        ASSERT_EQ(receive(got, frameSize, true), UsbBulkResult::Frame);
        EXPECT_EQ(firstDifference(got, sim::FrameStream::expectedFrame(format, next)), -1);
        usb.UsbBulkClear();
        stopStream();
    }
}

// The cable goes while both slots wait for data: before the receive starts, or from
// another thread at whatever point the receive has reached. Either order is an error
// (never a frame, never a time-out), so the test needs no view of the interleaving.
TEST_F(UsbBulk, UnplugWhileReceivingIsAnError) {
    const uint32_t frameSize = (1 << 20) + 16;
    for (const bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "unplugged during the receive" : "unplugged before the receive");
        stream(frameSize);
        cam->model->pauseStream(true);
        ASSERT_TRUE(usb.UsbBulkBegin(frameSize, false));
        Bytes got;
        std::thread unplug;
        if (fromAnotherThread)
            unplug = std::thread([&] { rig.unplug(*cam); });
        else
            rig.unplug(*cam);
        const UsbBulkResult r = receive(got, frameSize, false);
        if (unplug.joinable()) unplug.join();
        EXPECT_NE(r, UsbBulkResult::Frame);
        EXPECT_NE(r, UsbBulkResult::NoMemory);
        usb.UsbBulkClear();
        EXPECT_FALSE(usb.haltClearPending()) << "a vanished device needs no halt clear";
        usb.CloseDevice();
        uint32_t len = 0;
        EXPECT_EQ(usb.UsbBulkRcv(got.data(), len, 0, kFastPace, false), UsbBulkResult::Failed);
        if (!fromAnotherThread) {
            cam = &rig.plug({.productId = 0x5854});
            ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
            ASSERT_TRUE(usb.OpenDevice(0));
        }
    }
}

TEST_F(UsbBulk, CloseWithTransfersOutThenReopenStreamsAgain) {
    const uint32_t frameSize = (1 << 20) + 16;
    const sim::FrameFormat format = stream(frameSize);
    cam->model->pauseStream(true);
    ASSERT_TRUE(usb.UsbBulkBegin(frameSize, false));
    ASSERT_TRUE(usb.submitted(0) && usb.submitted(1));
    usb.CloseDevice();  // cancels and reaps both before the handle goes
    EXPECT_FALSE(usb.submitted(0) || usb.submitted(1));
    EXPECT_FALSE(usb.slot(0).isFilled || usb.slot(1).isFilled) << "no transfer keeps the closed handle";

    ASSERT_TRUE(usb.OpenDevice(0));
    cam->model->pauseStream(false);
    // Same frame size: the transfers must still be refilled for the new handle.
    ASSERT_TRUE(usb.UsbBulkBegin(frameSize, false));
    Bytes got;
    ASSERT_EQ(receive(got, frameSize, false), UsbBulkResult::Frame);
    EXPECT_EQ(firstDifference(got, sim::FrameStream::expectedFrame(format, 0)), -1);
    // Destroyed with both transfers out: the destructor cancels, reaps and frees them.
}

}  // namespace
}  // namespace vrs::test
