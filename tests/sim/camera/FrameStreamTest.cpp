// The pattern stream of a sensor not modelled yet, through the camera's requests:
// framing and envelope, pacing, what stopping does to a frame, oversized frames.
#include <gtest/gtest.h>

#include <chrono>

#include "FpgaOutput.h"
#include "Imx455Driver.h"

namespace vrs::sim::test {
namespace {

using namespace std::chrono_literals;

// Each byte is widened before the shift, because a byte promoted to int and shifted by 24 could
// reach the sign bit. The caller must leave four bytes from `at`.
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// 1000 words of 4 bytes, plus the envelope.
constexpr size_t kFrame = 4000 + FrameStream::kEnvelope;

// A Fennic-C PRO streaming 1000-word 16-bit frames, exposure `us`.
void streamPattern(VirtualCamera& camera, double us = 0) {
    Imx455Driver d(camera);
    d.fpga(2, 0x80);
    // The eight bytes cover registers 12 to 19. The first four stay zero and the last four hold
    // the word count, low byte first: 0x03E8 = 1000.
    d.fpgaHeld(12, {0, 0, 0, 0, 0xE8, 0x03, 0, 0});
    d.exposureUs(us);
    sendOut(camera, 0xA0, 1, 0);
    // Starting the FPGA comes last, so the first frame already has the format and exposure written
    // above.
    d.fpga(0, 0x10);
}

TEST(PatternStream, FramesCarryTheEnvelopeAroundThePatternBackToBack) {
    VirtualCamera camera;
    streamPattern(camera);
    // 1024-byte pieces do not divide the frame: a piece must still stop at its end.
    const Bytes wire = drain(camera, 2 * kFrame, 1024);
    ASSERT_EQ(wire.size(), 2 * kFrame);
    EXPECT_EQ(camera.counters().framesSent, 2u);

    uint64_t topBytes = 0;
    for (size_t i = 0; i < 1000; ++i) {
        const uint32_t w = FrameStream::patternWord(i);
        // A word carries two 16-bit pixels, whose top bytes are bits 8 to 15 and 24 to 31.
        topBytes += (w >> 8 & 0xFF) + (w >> 24);
    }
    for (uint32_t number = 0; number < 2; ++number) {
        const Bytes frame(wire.begin() + number * kFrame, wire.begin() + (number + 1) * kFrame);
        SCOPED_TRACE(number);
        EXPECT_EQ(le16(frame, 0), 0xEE77);
        EXPECT_EQ(frame[2], number);
        EXPECT_EQ(le32(frame, 4), uint32_t(topBytes >> 4)) << "the top 8 bits of each pixel, >> 4";
        EXPECT_EQ(le32(frame, 8), number);
        EXPECT_EQ(frame[kFrame - 4], 0) << "not marked problematic";
        EXPECT_EQ(frame[kFrame - 3], number);
        EXPECT_EQ(le16(frame, kFrame - 2), 0xAA55);
        for (size_t i = 0; i < 1000; ++i)
            ASSERT_EQ(le32(frame, 12 + 4 * i), FrameStream::patternWord(i)) << i;
        // Ties expectedFrame to the layout checked field by field above, which lets other tests
        // compare whole frames with it.
        EXPECT_EQ(frame, FrameStream::expectedFrame(camera.frameFormat(), number));
    }
}

TEST(PatternStream, EightBitFramesSumBytes) {
    // Three words put 12 payload bytes at offsets 12 to 23. No 16-bit format is asked for, so each
    // byte is a pixel and counts in full.
    const Bytes frame = FrameStream::expectedFrame({.words = 3}, 0);
    uint32_t sum = 0;
    for (size_t i = 12; i < 24; ++i) sum += frame[i];
    EXPECT_EQ(le32(frame, 4), sum >> 4);
}

TEST(PatternStream, StopDropsThePartialFrame) {
    VirtualCamera camera;
    streamPattern(camera);
    ASSERT_EQ(drain(camera, 1024, 1024).size(), 1024u);
    sendOut(camera, 0xC0, 0, 0);  // FPGA stop
    EXPECT_EQ(camera.bulkIn(0x81, 1024).status, BulkChunk::Status::Pending);
    sendOut(camera, 0xC0, 0x10, 0);
    // The dropped frame had already taken number 0, so the next one carries 1. The sent counter
    // below still says 1, as the partial frame does not count.
    EXPECT_EQ(drain(camera, kFrame), FrameStream::expectedFrame(camera.frameFormat(), 1))
        << "the restarted stream begins a new frame";
    EXPECT_EQ(camera.counters().framesSent, 1u);
}

// Never early, on any machine; how late a busy machine serves the frame is not the
// camera's doing, so the schedule itself is checked on a clock of the test's own below.
TEST(PatternStream, FramePeriodPacesTheFrames) {
    struct Case {
        const char* name;
        bool lineTiming, unthrottled;
        std::chrono::milliseconds period;
    } const cases[] = {
        {"exposure register when no line timing", false, false, 80ms},
        {"line period × frame lines, longer than the exposure", true, false, 120ms},
        {"unthrottled", true, true, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualCamera camera(optionsWith([&](auto& o) { o.unthrottled = c.unthrottled; }));
        // Made before the stream starts, so that awaitBytes cannot miss the wake for the first
        // frame.
        WakeLatch latch(camera);
        Imx455Driver d(camera);
        // 2400 × 0.05 µs is 120 µs per line, and 1000 lines take 120 ms. That exceeds the 80 ms
        // exposure and so sets the period.
        if (c.lineTiming) d.frameTiming(2400, 1000);  // 120 µs × 1000
        // Taken before the stream starts, so the measured time can exceed the wait for the frame
        // but not fall short of it.
        const auto t0 = std::chrono::steady_clock::now();
        streamPattern(camera, 80000);
        const Bytes first = awaitBytes(camera, latch, kFrame);
        const auto elapsed = std::chrono::steady_clock::now() - t0;
        ASSERT_EQ(first.size(), kFrame) << "the frame comes";
        EXPECT_GE(elapsed, c.period) << "nothing before one period";
    }
}

TEST(PatternStream, ScheduleIsOnePeriodThenBackToBack) {
    using Clock = ExposureControl::Clock;
    const ExposureControl::Timing timing{.framePeriod = 50ms};
    // The times are made up and passed in, so the test does not sleep and a slow machine cannot
    // change its result.
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    ExposureControl control;
    control.streamStarted(timing, t0);

    ExposureControl::Poll p = control.poll(true, timing, t0 + 49ms);
    EXPECT_FALSE(p.frame);
    EXPECT_EQ(p.wakeAt, t0 + 50ms) << "the bus is woken when the frame is due, not later";
    EXPECT_TRUE(control.poll(true, timing, t0 + 50ms).frame);
    p = control.poll(true, timing, t0 + 50ms);
    EXPECT_FALSE(p.frame) << "one frame per period";
    // The next frame is due one period after the previous due time, at 100 ms. The poll at 170 ms
    // is therefore 70 ms late and gets its frame straight away.
    EXPECT_EQ(p.wakeAt, t0 + 100ms);
    EXPECT_TRUE(control.poll(true, timing, t0 + 170ms).frame) << "a late host gets the frame at once";

    // With no period set a frame is due at each poll, even twice at the same instant.
    const ExposureControl::Timing unthrottled{};
    ExposureControl fast;
    fast.streamStarted(unthrottled, t0);
    EXPECT_TRUE(fast.poll(true, unthrottled, t0).frame);
    EXPECT_TRUE(fast.poll(true, unthrottled, t0).frame);
    // An hour on, a frame is long overdue by the schedule, so the false argument alone holds it
    // back.
    EXPECT_FALSE(control.poll(false, timing, t0 + 1h).frame) << "a sensor that cannot deliver sends nothing";
}

TEST(PatternStream, OversizedFramesStallInsteadOfAllocating) {
    VirtualCamera camera;
    Imx455Driver d(camera);
    // One word more than the largest payload allows, so the frame is refused at the smallest
    // excess a word count can express.
    const uint32_t words = uint32_t(FrameStream::kMaxPayload / 4 + 1);
    d.fpgaHeld(12,
               {0, 0, 0, 0, uint8_t(words), uint8_t(words >> 8), uint8_t(words >> 16), uint8_t(words >> 24)});
    sendOut(camera, 0xA0, 1, 0);
    d.fpga(0, 0x10);
    EXPECT_EQ(camera.bulkIn(0x81, 1024).status, BulkChunk::Status::Stall);
}

}  // namespace
}  // namespace vrs::sim::test
