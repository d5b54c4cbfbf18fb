// Bulk faults on small back-to-back frames: what each does to the frame it hits,
// every Nth frame or once, and that the frames after it are whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "FpgaOutput.h"
#include "Imx455Driver.h"

namespace vrs::sim::test {
namespace {

using namespace std::chrono_literals;

// Pulls small frames from a VirtualCamera as bulk chunks, with a fault set beforehand, and
// compares the bytes with frames rebuilt locally. The fixture starts the camera, pull() collects
// what is sent, and wholeFrame() renders the same frame number and wraps it in its envelope.
// Frames are told apart by number, counted from 0 in each test, so every pull has to end exactly
// at a frame's end for the next comparison to line up. The payload is 64 x 32 pixels of two bytes,
// 4096 bytes.
constexpr size_t kPayload = 64 * 32 * 2;
constexpr size_t kFrame = kPayload + FrameStream::kEnvelope;

// The low byte comes first: 30 53 gives 0x5330. The caller ensures that at + 1 lies within the
// buffer.
uint16_t le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

class BulkFaultTest : public testing::Test {
  protected:
    BulkFaultTest()
        : camera(optionsWith([](auto& o) {
              o.productId = kMonoImx455;
              o.noise = false;
              // pull() never waits and stops at the first chunk without data, so the frames must
              // be there at once despite the 100 ms exposure set below.
              o.unthrottled = true;
          })) {
        Imx455Driver d(camera);
        d.resolution(64, 32, 1, 1, true, false);
        d.startPosition(1000, 1000, 1, 1);
        d.exposureUs(100000);
        d.start();
    }

    // Everything sent until the camera has nothing or `limit` bytes, and how it ended.
    Bytes pull(size_t limit, BulkChunk::Status* end = nullptr) {
        Bytes out;
        BulkChunk::Status last = BulkChunk::Status::Data;
        while (out.size() < limit) {
            // A request never reaches past the limit, so the first bytes of the following frame
            // stay in the camera for the next pull.
            const BulkChunk c = camera.bulkIn(0x81, std::min<size_t>(1024, limit - out.size()));
            last = c.status;
            if (c.status != BulkChunk::Status::Data) break;
            out.insert(out.end(), c.data, c.data + c.length);
        }
        // Data here means that the limit was reached; any other status is what stopped the loop
        // early.
        if (end) *end = last;
        return out;
    }

    // The frame as sent without a fault: frames of one readout differ in the envelope only.
    Bytes wholeFrame(uint32_t number) {
        Bytes f(kFrame);
        // Rendered from the camera's readout at the time of the call, so a test must not change
        // the settings between pulling a frame and comparing it.
        const Bytes payload = camera.render(camera.readout(), number);
        // The payload starts after the 12 bytes of the envelope's head. The checksum covers the
        // payload alone and is handed to writeEnvelope with the frame number.
        std::copy(payload.begin(), payload.end(), f.begin() + 12);
        const uint32_t sum = FpgaOutput::pixelSum(payload.data(), payload.size(), true);
        FrameStream::writeEnvelope(f, sum, number);
        return f;
    }

    VirtualCamera camera;
};

TEST_F(BulkFaultTest, EachFaultDamagesTheFrameItHits) {
    struct Case {
        BulkFault kind;
        size_t sent;                                            // bytes of the damaged frame on the wire
        std::function<void(const Bytes&, const Bytes&)> check;  // (damaged, whole)
    };
    const Case cases[] = {
        {BulkFault::DropChunk, kFrame - 1024,
         [](const Bytes& got, const Bytes& whole) {
             EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1024, whole.begin()));
             EXPECT_TRUE(std::equal(got.begin() + 1024, got.end(), whole.begin() + 2048))
                 << "a piece is missing";
         }},
        {BulkFault::ShortFrame, kFrame - kFrame / 4,
         [](const Bytes& got, const Bytes& whole) {
             EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
         }},
        {BulkFault::LongFrame, kFrame + FrameStream::kLongFrameExtra,
         [](const Bytes& got, const Bytes& whole) {
             EXPECT_TRUE(std::equal(whole.begin(), whole.end(), got.begin())) << "whole, then extra bytes";
         }},
        {BulkFault::BadHead, kFrame,
         [](const Bytes& got, const Bytes&) { EXPECT_NE(le16(got, 0), FrameStream::kHeadMark); }},
        {BulkFault::BadTail, kFrame,
         [](const Bytes& got, const Bytes&) { EXPECT_NE(le16(got, kFrame - 2), FrameStream::kTailMark); }},
        {BulkFault::BadTag, kFrame,
         [](const Bytes& got, const Bytes&) {
             // A whole frame carries the same tag at byte 2 and three bytes before its end. The
             // fault makes the two differ and leaves both marks intact.
             EXPECT_NE(got[kFrame - 3], got[2]);
             EXPECT_EQ(le16(got, 0), FrameStream::kHeadMark);
             EXPECT_EQ(le16(got, kFrame - 2), FrameStream::kTailMark);
         }},
        {BulkFault::Problem, kFrame,
         [](const Bytes& got, const Bytes& whole) {
             // This byte is 0 in an undamaged frame. Only the bytes before it are compared with
             // the whole frame.
             EXPECT_EQ(got[kFrame - 4], 1);
             EXPECT_TRUE(std::equal(got.begin(), got.begin() + kFrame - 4, whole.begin()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BulkFaults::name(c.kind));
        // Read before pulling, while the frame to be damaged is still the next one.
        const uint32_t number = camera.nextFrameNumber();
        camera.bulkFaultOnce(c.kind);
        const Bytes got = pull(c.sent);
        ASSERT_EQ(got.size(), c.sent);
        c.check(got, wholeFrame(number));
        // Shows that the fault was used up by one frame, and also that the damaged frame had
        // exactly the expected length: a byte more or less would shift this one.
        EXPECT_EQ(pull(kFrame), wholeFrame(number + 1)) << "the next frame is whole";
    }
}

TEST_F(BulkFaultTest, StallEndsTheFrameHalfwayWithAStall) {
    camera.bulkFaultOnce(BulkFault::Stall);
    BulkChunk::Status end;
    const Bytes got = pull(kFrame, &end);
    // Half the frame, rounded down to full chunks of 1024 bytes. With an envelope under 2048 bytes
    // that is 2048.
    EXPECT_EQ(got.size(), kFrame / 2 / 1024 * 1024);
    EXPECT_EQ(end, BulkChunk::Status::Stall);
    // The unsent half of frame 0 is dropped, and the stream goes on at the start of frame 1.
    EXPECT_EQ(pull(kFrame), wholeFrame(1));
}

TEST_F(BulkFaultTest, SilentUntilCleared) {
    ASSERT_EQ(pull(kFrame).size(), kFrame);
    camera.bulkFaultOnce(BulkFault::Silent);
    EXPECT_TRUE(pull(kFrame).empty());
    EXPECT_TRUE(pull(kFrame).empty()) << "still silent";
    camera.clearBulkFaults();
    // Frame 0 was sent and frame 1 fell to the fault. The second empty pull used up no further
    // number, so frame 2 follows.
    EXPECT_EQ(pull(kFrame), wholeFrame(2)) << "the silenced frame is gone";
}

TEST_F(BulkFaultTest, UnplugLeavesHalfwayThroughTheFrame) {
    std::mutex mutex;
    std::condition_variable left;
    int unplugs = 0;
    camera.setUnplug([&] {
        {
            std::lock_guard lock(mutex);
            ++unplugs;
        }
        left.notify_all();
    });
    camera.bulkFaultOnce(BulkFault::Unplug);
    EXPECT_EQ(pull(kFrame).size(), kFrame / 2 / 1024 * 1024);
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before waiting, so an unplug that has already happened is not
        // missed. After a timeout the count is still 0 and the check below fails.
        left.wait_for(lock, 60s, [&] { return unplugs > 0; });
        EXPECT_EQ(unplugs, 1);
    }
    EXPECT_TRUE(pull(kFrame).empty()) << "nothing after leaving";
}

TEST_F(BulkFaultTest, EveryNthFrame) {
    // Counting starts with the next frame, so of the seven frames the third and the sixth are hit.
    // An interval of 0 turns the fault off.
    camera.setBulkFault(BulkFault::Problem, 3);
    for (uint32_t k = 1; k <= 7; ++k) {
        const Bytes f = pull(kFrame);
        ASSERT_EQ(f.size(), kFrame);
        EXPECT_EQ(f[kFrame - 4], k % 3 == 0 ? 1 : 0) << "frame " << k;
    }
    camera.setBulkFault(BulkFault::Problem, 0);
    EXPECT_EQ(pull(kFrame)[kFrame - 4], 0);
}

TEST_F(BulkFaultTest, ResentFramesAreNeverDamaged) {
    // An interval of 1 damages every newly sent frame. The request below makes the camera send
    // frame 0 again, and this copy comes whole; the last check confirms that the first copy was
    // damaged.
    camera.setBulkFault(BulkFault::BadTail, 1);
    const Bytes damaged = pull(kFrame);
    sendOut(camera, 0xC0, 1, 7);
    EXPECT_EQ(pull(kFrame), wholeFrame(0));
    EXPECT_NE(damaged, wholeFrame(0));
}

TEST(BulkFaultNames, ParseWhatTheyPrint) {
    // Covers each kind below kBulkFaultKinds, so a new kind needs a name that parse() maps back to
    // it. An unknown name gives an empty result.
    for (size_t k = 0; k < kBulkFaultKinds; ++k)
        EXPECT_EQ(BulkFaults::parse(BulkFaults::name(BulkFault(k))), BulkFault(k));
    EXPECT_FALSE(BulkFaults::parse("stal"));
}

}  // namespace
}  // namespace vrs::sim::test
