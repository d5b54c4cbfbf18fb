/*
 * Wraps a filled payload in its envelope and hands it out in chunks without copying. begin()
 * writes the envelope, applies the faults and describes what is to be sent as a list of pieces
 * pointing into the caller's buffer. next() walks that list, and end_ decides what follows the
 * last piece: nothing more, a stall or an unplug request. Running, paused and silent states gate
 * next() independently of the list.
 */
#include "FrameStream.h"

#include <algorithm>

#include "BulkFaults.h"
#include "FpgaOutput.h"

namespace vrs::sim {

namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Cuts stay on packet boundaries where the frame allows, so that a damaged frame
// still streams as one piece of data rather than ending each transfer early.
size_t packetFloor(size_t n) {
    // 2500 becomes 2048, while 700 stays 700.
    return n >= 1024 ? n / 1024 * 1024 : n;
}

}  // namespace

void FrameStream::stop() {
    running_ = false;
    inFrame_ = false;
}

void FrameStream::writeEnvelope(std::vector<uint8_t>& frame, uint32_t pixelSum, uint32_t number) {
    const uint8_t tag = uint8_t(number);
    const size_t n = frame.size();
    put16(frame.data(), kHeadMark);
    frame[2] = tag;
    frame[3] = 0;
    put32(frame.data() + 4, pixelSum);
    put32(frame.data() + 8, number);
    frame[n - 4] = 0;
    frame[n - 3] = tag;
    put16(frame.data() + n - 2, kTailMark);
}

void FrameStream::begin(std::vector<uint8_t>& frame, uint32_t number, uint32_t pixelSum, uint32_t faults) {
    writeEnvelope(frame, pixelSum, number);
    const size_t n = frame.size();
    auto hit = [faults](BulkFault k) { return (faults & BulkFaults::bit(k)) != 0; };
    // The damage comes after writeEnvelope, which would otherwise overwrite it with correct
    // values.
    if (hit(BulkFault::BadHead)) frame[0] ^= 0xFF;
    if (hit(BulkFault::BadTail)) frame[n - 1] ^= 0xFF;
    if (hit(BulkFault::BadTag)) frame[n - 3] ^= 0x5A;
    if (hit(BulkFault::Problem)) frame[n - 4] = 1;

    // Capped at the frame size so the subtraction cannot wrap, and cleared below because it
    // applies to one frame only.
    size_t length = n - std::min(shortenBy_, n);
    shortenBy_ = 0;
    // Loses a quarter: 4000 bytes become 3000. If the frame was also shortened directly, the
    // smaller length counts.
    if (hit(BulkFault::ShortFrame)) length = std::min(length, n - std::max<size_t>(1, n / 4));
    pieces_.clear();
    if (hit(BulkFault::DropChunk) && length >= 4) {
        // For 10000 bytes both values are 2048, so bytes 0 to 2047 and 4096 to 9999 are sent. The
        // check for at least 4 bytes keeps the first piece from being empty.
        const size_t at = packetFloor(length / 4), cut = std::max<size_t>(1, packetFloor(length / 4));
        pieces_.push_back({frame.data(), at});
        pieces_.push_back({frame.data() + at + cut, length - at - cut});
    } else {
        pieces_.push_back({frame.data(), length});
    }
    if (hit(BulkFault::LongFrame)) pieces_.push_back({extra_.data(), extra_.size()});

    end_ = End::Whole;
    if (hit(BulkFault::Stall) || hit(BulkFault::Unplug)) {
        // Half of the frame goes out first.
        size_t keep = packetFloor(length / 2);
        std::vector<Piece> cut;
        // Spreads the half over the pieces in order, trimming the one where it runs out and
        // leaving out the rest.
        for (const Piece& p : pieces_) {
            const size_t take = std::min(keep, p.length);
            if (take > 0) cut.push_back({p.data, take});
            keep -= take;
        }
        pieces_ = cut;
        end_ = hit(BulkFault::Stall) ? End::Stall : End::Unplug;
    }
    piece_ = sentInPiece_ = 0;
    inFrame_ = true;
    if (hit(BulkFault::Silent)) {
        // Outlasts this frame: later ones stay unsent until setSilent(false).
        silent_ = true;
        inFrame_ = false;
    }
}

BulkChunk FrameStream::next(size_t maxLength) {
    if (!running_ || paused_) return {};
    // Tested before silence and frame state, so an armed stall is answered even between frames,
    // though not while stopped or paused.
    if (stallPending_) {
        stallPending_ = false;
        inFrame_ = false;
        return {BulkChunk::Status::Stall};
    }
    if (silent_ || !inFrame_) return {};
    // A loop rather than a single step, so that a piece of length zero is passed over too.
    while (piece_ < pieces_.size() && sentInPiece_ == pieces_[piece_].length) {
        ++piece_;
        sentInPiece_ = 0;
    }
    if (piece_ == pieces_.size()) {
        inFrame_ = false;
        if (end_ == End::Whole) return {};
        if (end_ == End::Stall) return {BulkChunk::Status::Stall};
        // Gone from the bus: nothing more, whether or not the owner can unplug.
        unplugRequest_ = silent_ = true;
        return {};
    }
    const Piece& p = pieces_[piece_];
    const size_t n = std::min(maxLength, p.length - sentInPiece_);
    const BulkChunk chunk{BulkChunk::Status::Data, p.data + sentInPiece_, n};
    sentInPiece_ += n;
    // A whole frame ends with its last chunk, so inFrame() is false at once. With a stall or
    // unplug to come the frame stays open, and the next call delivers that.
    if (sentInPiece_ == p.length && piece_ + 1 == pieces_.size() && end_ == End::Whole) {
        ++framesSent_;
        inFrame_ = false;
    }
    return chunk;
}

bool FrameStream::takeUnplugRequest() {
    const bool r = unplugRequest_;
    unplugRequest_ = false;
    return r;
}

// Builds the frame with the same patternWord and writeEnvelope as the stream, so a comparison
// covers every byte. 100 words make 400 payload bytes and a frame of 416.
std::vector<uint8_t> FrameStream::expectedFrame(const FrameFormat& format, uint32_t number) {
    std::vector<uint8_t> frame(size_t{format.words} * 4 + kEnvelope);
    for (size_t i = 0; i < format.words; ++i) put32(frame.data() + kPayloadOffset + 4 * i, patternWord(i));
    writeEnvelope(
        frame, FpgaOutput::pixelSum(frame.data() + kPayloadOffset, frame.size() - kEnvelope, format.is16Bit),
        number);
    return frame;
}

}  // namespace vrs::sim
