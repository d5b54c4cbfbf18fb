// The FPGA's frame stream on bulk IN 0x81: frames back to back, each the payload
// (the register 12 word count times 4 bytes) wrapped in the 16-byte envelope
//
//   0-1 0xEE77 LE | 2 tag | 3 zero | 4-7 pixel sum LE | 8-11 frame number LE |
//   payload | n-4 problem flag (0) | n-3 tag | n-2..n-1 0xAA55 LE
//
// where the tag is the frame number's low byte. Payload word i (uint32 LE) is
// patternWord(i), the same for every frame of one format, so a frame is built once
// per format and served in place: the bus copies straight out of it.
//
// The first frame is due one exposure (register 32, 6.4 µs ticks) after the stream
// starts, each next one an exposure after the previous one was due, or as soon as
// the previous one is out when the host is slower than that. Stopping drops a
// partial frame. Not thread safe: the owner serialises calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../bus/UsbDevice.h"

namespace vrs::sim {

// What the FPGA registers say about the frames to send.
struct FrameFormat {
    uint32_t words = 0;  // payload length in 32-bit words
    bool is16Bit = false;
    uint32_t exposureTicks = 0;
};

class FrameStream {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t kEnvelope = 16;
    static constexpr size_t kPayloadOffset = 12;
    static constexpr uint16_t kHeadMark = 0xEE77;
    static constexpr uint16_t kTailMark = 0xAA55;
    static constexpr std::chrono::nanoseconds kExposureTick{6400};
    // A payload beyond this is refused with a stall rather than allocated.
    static constexpr size_t kMaxPayload = size_t{1} << 30;

    struct Next {
        BulkChunk chunk;
        std::optional<Clock::time_point> wakeAt;  // Pending until then: wake the bus at that time
    };

    void start(const FrameFormat& format, Clock::time_point now);
    void stop();
    bool running() const { return running_; }

    // At most `maxLength` bytes of the current frame; the data stay valid until the
    // next call. Pending without `wakeAt` when stopped or paused.
    Next next(size_t maxLength, const FrameFormat& format, Clock::time_point now);

    // Faults. A shortened frame loses its last `bytes` bytes (the tail first); a stall
    // answers the next call and drops the frame in progress; a pause sends nothing
    // until resumed (the owner wakes the bus then).
    void shortenNextFrame(size_t bytes) { shortenBy_ = bytes; }
    void stallOnce() { stallPending_ = true; }
    void setPaused(bool paused) { paused_ = paused; }

    // Frames sent to their (possibly shortened) end.
    uint32_t framesSent() const { return framesSent_; }
    // Number of the next frame begun; a dropped partial frame used one up.
    uint32_t nextFrameNumber() const { return nextNumber_; }

    static uint32_t patternWord(size_t index) { return uint32_t(index) * 0x9E3779B1u; }
    static std::chrono::nanoseconds period(const FrameFormat& format) {
        return kExposureTick * format.exposureTicks;
    }
    // Frame `number` of `format` as sent whole, envelope included.
    static std::vector<uint8_t> expectedFrame(const FrameFormat& format, uint32_t number);

  private:
    // False when the format's frame is too large to send.
    bool beginFrame(const FrameFormat& format);
    void endFrame(const FrameFormat& format, Clock::time_point now);
    void build(const FrameFormat& format);

    std::vector<uint8_t> frame_;
    // The shape frame_ holds; the exposure does not change the bytes.
    std::optional<uint32_t> builtWords_;
    bool built16Bit_ = false;
    uint32_t pixelSum_ = 0;

    bool running_ = false;
    bool paused_ = false;
    bool stallPending_ = false;
    size_t shortenBy_ = 0;

    bool inFrame_ = false;
    size_t length_ = 0;  // bytes of the current frame to send
    size_t sent_ = 0;
    Clock::time_point due_{};  // of the current frame, or of the next one between frames
    uint32_t nextNumber_ = 0;
    uint32_t framesSent_ = 0;
};

}  // namespace vrs::sim
