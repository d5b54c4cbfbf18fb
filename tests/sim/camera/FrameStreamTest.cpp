// The frame stream by itself, on a clock the test moves: framing and envelope,
// pacing by the exposure register, and what stopping and the faults do to a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "FrameStream.h"

namespace vrs::sim::test {
namespace {

using namespace std::chrono_literals;
using Clock = FrameStream::Clock;
using Bytes = std::vector<uint8_t>;

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// Pulls `count` bytes in pieces of at most `piece`, as the bus fills URBs; stops at
// the first piece that is not data.
Bytes pull(FrameStream& s, const FrameFormat& f, size_t count, size_t piece, Clock::time_point now) {
    Bytes out;
    while (out.size() < count) {
        const auto next = s.next(std::min(piece, count - out.size()), f, now);
        if (next.chunk.status != BulkChunk::Status::Data) break;
        out.insert(out.end(), next.chunk.data, next.chunk.data + next.chunk.length);
    }
    return out;
}

constexpr FrameFormat k16Bit{.words = 1000, .is16Bit = true};
constexpr size_t kFrame = 4000 + FrameStream::kEnvelope;

TEST(FrameStream, FramesCarryTheEnvelopeAroundThePatternBackToBack) {
    FrameStream s;
    const auto t0 = Clock::now();
    s.start(k16Bit, t0);
    // 1024-byte pieces do not divide the frame: a piece must still stop at its end.
    const Bytes wire = pull(s, k16Bit, 2 * kFrame, 1024, t0);
    ASSERT_EQ(wire.size(), 2 * kFrame);
    EXPECT_EQ(s.framesSent(), 2u);

    uint32_t sum = 0;
    for (size_t i = 0; i < 1000; ++i) {
        const uint32_t w = FrameStream::patternWord(i);
        sum += (w & 0xFFFF) + (w >> 16);
    }
    for (uint32_t number = 0; number < 2; ++number) {
        const Bytes frame(wire.begin() + number * kFrame, wire.begin() + (number + 1) * kFrame);
        SCOPED_TRACE(number);
        EXPECT_EQ(le16(frame, 0), 0xEE77);
        EXPECT_EQ(frame[2], number);
        EXPECT_EQ(le32(frame, 4), sum);
        EXPECT_EQ(le32(frame, 8), number);
        EXPECT_EQ(frame[kFrame - 4], 0) << "not marked problematic";
        EXPECT_EQ(frame[kFrame - 3], number);
        EXPECT_EQ(le16(frame, kFrame - 2), 0xAA55);
        for (size_t i = 0; i < 1000; ++i)
            ASSERT_EQ(le32(frame, 12 + 4 * i), FrameStream::patternWord(i)) << i;
        EXPECT_EQ(frame, FrameStream::expectedFrame(k16Bit, number));
    }
}

TEST(FrameStream, EightBitFramesSumBytes) {
    const FrameFormat f{.words = 3};
    const Bytes frame = FrameStream::expectedFrame(f, 0);
    uint32_t sum = 0;
    for (size_t i = 12; i < 24; ++i) sum += frame[i];
    EXPECT_EQ(le32(frame, 4), sum);
}

TEST(FrameStream, StopDropsThePartialFrame) {
    FrameStream s;
    const auto t0 = Clock::now();
    s.start(k16Bit, t0);
    ASSERT_EQ(pull(s, k16Bit, 1024, 1024, t0).size(), 1024u);
    s.stop();
    EXPECT_EQ(s.next(1024, k16Bit, t0).chunk.status, BulkChunk::Status::Pending);
    s.start(k16Bit, t0);
    EXPECT_EQ(pull(s, k16Bit, kFrame, 1 << 20, t0), FrameStream::expectedFrame(k16Bit, 1))
        << "the restarted stream begins a new frame";
    EXPECT_EQ(s.framesSent(), 1u);
}

TEST(FrameStream, ExposurePacesTheFrames) {
    const FrameFormat f{.words = 1000, .is16Bit = true, .exposureTicks = 15625};  // 100 ms
    ASSERT_EQ(FrameStream::period(f), 100ms);
    FrameStream s;
    const auto t0 = Clock::now();
    s.start(f, t0);
    auto early = s.next(1024, f, t0 + 99ms);
    EXPECT_EQ(early.chunk.status, BulkChunk::Status::Pending);
    EXPECT_EQ(early.wakeAt, t0 + 100ms);
    ASSERT_EQ(pull(s, f, kFrame, 1 << 20, t0 + 100ms).size(), kFrame);
    EXPECT_EQ(s.next(1024, f, t0 + 150ms).wakeAt, t0 + 200ms) << "one exposure after the last was due";
    // A late host gets the waiting frame and, its exposure being over too, the next one at
    // once; then the pace resumes from there instead of catching up.
    ASSERT_EQ(pull(s, f, kFrame, 1 << 20, t0 + 500ms).size(), kFrame);
    ASSERT_EQ(pull(s, f, kFrame, 1 << 20, t0 + 500ms).size(), kFrame);
    EXPECT_EQ(s.next(1024, f, t0 + 500ms).wakeAt, t0 + 600ms);
}

TEST(FrameStream, Faults) {
    const auto t0 = Clock::now();
    {
        SCOPED_TRACE("short frame: the tail is missing, the next frame is whole");
        FrameStream s;
        s.start(k16Bit, t0);
        s.shortenNextFrame(100);
        const Bytes wire = pull(s, k16Bit, 2 * kFrame, 1 << 20, t0);
        const Bytes first = FrameStream::expectedFrame(k16Bit, 0);
        const Bytes second = FrameStream::expectedFrame(k16Bit, 1);
        ASSERT_EQ(wire.size(), 2 * kFrame);
        EXPECT_TRUE(std::equal(first.begin(), first.end() - 100, wire.begin()));
        EXPECT_TRUE(std::equal(second.begin(), second.end(), wire.begin() + kFrame - 100));
    }
    {
        SCOPED_TRACE("stall: answered once, the frame in progress is dropped");
        FrameStream s;
        s.start(k16Bit, t0);
        ASSERT_EQ(pull(s, k16Bit, 1024, 1024, t0).size(), 1024u);
        s.stallOnce();
        EXPECT_EQ(s.next(1024, k16Bit, t0).chunk.status, BulkChunk::Status::Stall);
        EXPECT_EQ(pull(s, k16Bit, kFrame, 1 << 20, t0), FrameStream::expectedFrame(k16Bit, 1));
    }
    {
        SCOPED_TRACE("pause: nothing, and no wake asked for; resuming continues the frame");
        FrameStream s;
        s.start(k16Bit, t0);
        ASSERT_EQ(pull(s, k16Bit, 1024, 1024, t0).size(), 1024u);
        s.setPaused(true);
        const auto paused = s.next(1024, k16Bit, t0 + 1s);
        EXPECT_EQ(paused.chunk.status, BulkChunk::Status::Pending);
        EXPECT_FALSE(paused.wakeAt);
        s.setPaused(false);
        const Bytes rest = pull(s, k16Bit, kFrame - 1024, 1 << 20, t0 + 1s);
        const Bytes whole = FrameStream::expectedFrame(k16Bit, 0);
        EXPECT_TRUE(std::equal(whole.begin() + 1024, whole.end(), rest.begin(), rest.end()));
    }
}

TEST(FrameStream, OversizedFramesStallInsteadOfAllocating) {
    const FrameFormat f{.words = uint32_t(FrameStream::kMaxPayload / 4 + 1)};
    FrameStream s;
    s.start(f, Clock::now());
    EXPECT_EQ(s.next(1024, f, Clock::now()).chunk.status, BulkChunk::Status::Stall);
}

}  // namespace
}  // namespace vrs::sim::test
