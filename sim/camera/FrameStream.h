// Serves frames on bulk IN 0x81, each the payload wrapped in the 16-byte envelope
//
//   0-1 0xEE77 LE | 2 tag | 3 zero | 4-7 pixel sum LE | 8-11 frame number LE |
//   payload | n-4 problem flag | n-3 tag | n-2..n-1 0xAA55 LE
//
// where the tag is the frame number's low byte. The owner says when a frame begins
// and hands over its bytes, which are served in place (the bus copies straight out
// of them) and shaped by the bulk faults that hit it. Stopping drops a partial frame.
// Not thread safe: the owner serialises calls.
#pragma once

#include <cstddef>
#include <cstdint>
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
    static constexpr size_t kEnvelope = 16;
    static constexpr size_t kPayloadOffset = 12;
    static constexpr size_t kTrailer = 4;
    static constexpr uint16_t kHeadMark = 0xEE77;
    static constexpr uint16_t kTailMark = 0xAA55;
    // A payload beyond this is refused with a stall rather than allocated.
    static constexpr size_t kMaxPayload = size_t{1} << 30;
    static constexpr size_t kLongFrameExtra = 1000;

    void start() { running_ = true; }
    void stop();
    bool running() const { return running_; }
    bool inFrame() const { return inFrame_; }
    // The frame in progress is dropped.
    void abandon() { inFrame_ = false; }

    // Begins sending `frame` (its payload filled, envelope written here), damaged by
    // `faults` (a BulkFaults mask). `frame` must stay untouched until the frame is out.
    void begin(std::vector<uint8_t>& frame, uint32_t number, uint32_t pixelSum, uint32_t faults);

    // At most `maxLength` bytes of the current frame; the data stay valid until the
    // next call. Pending when stopped, paused, silent or between frames.
    BulkChunk next(size_t maxLength);

    // Faults armed directly. A shortened frame loses its last `bytes` bytes; a stall
    // answers the next call and drops the frame in progress; a pause sends nothing
    // until resumed (the owner wakes the bus then).
    void shortenNextFrame(size_t bytes) { shortenBy_ = bytes; }
    void stallOnce() { stallPending_ = true; }
    bool stallPending() const { return stallPending_; }
    void setPaused(bool paused) { paused_ = paused; }
    bool silent() const { return silent_; }
    void setSilent(bool on) { silent_ = on; }
    // Set when an unplug fault reached its point; the owner unplugs and clears it.
    bool takeUnplugRequest();

    // Frames sent to their (possibly damaged) end.
    uint32_t framesSent() const { return framesSent_; }

    static uint32_t patternWord(size_t index) { return uint32_t(index) * 0x9E3779B1u; }
    static void writeEnvelope(std::vector<uint8_t>& frame, uint32_t pixelSum, uint32_t number);
    // Frame `number` of the pattern stream in `format` as sent whole, envelope included.
    static std::vector<uint8_t> expectedFrame(const FrameFormat& format, uint32_t number);

  private:
    struct Piece {
        const uint8_t* data;
        size_t length;
    };
    enum class End { Whole, Stall, Unplug };

    std::vector<Piece> pieces_;
    size_t piece_ = 0, sentInPiece_ = 0;
    End end_ = End::Whole;
    std::vector<uint8_t> extra_ = std::vector<uint8_t>(kLongFrameExtra, 0xA5);

    bool running_ = false;
    bool paused_ = false;
    bool stallPending_ = false;
    bool silent_ = false;
    bool unplugRequest_ = false;
    size_t shortenBy_ = 0;
    bool inFrame_ = false;
    uint32_t framesSent_ = 0;
};

}  // namespace vrs::sim
