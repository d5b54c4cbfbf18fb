#include "FrameStream.h"

#include <algorithm>

namespace vrs::sim {

namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void fillPayload(uint8_t* payload, size_t words) {
    for (size_t i = 0; i < words; ++i) put32(payload + 4 * i, FrameStream::patternWord(i));
}

// What the FPGA adds up: 16-bit pixels or bytes, modulo 2^32.
uint32_t pixelSum(const uint8_t* payload, size_t bytes, bool is16Bit) {
    uint32_t sum = 0;
    if (is16Bit)
        for (size_t i = 0; i + 1 < bytes; i += 2) sum += uint32_t(payload[i] | payload[i + 1] << 8);
    else
        for (size_t i = 0; i < bytes; ++i) sum += payload[i];
    return sum;
}

void writeEnvelope(std::vector<uint8_t>& frame, uint32_t sum, uint32_t number) {
    const uint8_t tag = uint8_t(number);
    const size_t n = frame.size();
    put16(frame.data(), FrameStream::kHeadMark);
    frame[2] = tag;
    frame[3] = 0;
    put32(frame.data() + 4, sum);
    put32(frame.data() + 8, number);
    frame[n - 4] = 0;
    frame[n - 3] = tag;
    put16(frame.data() + n - 2, FrameStream::kTailMark);
}

}  // namespace

void FrameStream::start(const FrameFormat& format, Clock::time_point now) {
    running_ = true;
    inFrame_ = false;
    due_ = now + period(format);
}

void FrameStream::stop() {
    running_ = false;
    inFrame_ = false;
}

FrameStream::Next FrameStream::next(size_t maxLength, const FrameFormat& format, Clock::time_point now) {
    if (!running_ || paused_) return {};
    if (stallPending_) {
        stallPending_ = false;
        if (inFrame_) endFrame(format, now);
        return {{BulkChunk::Status::Stall}, std::nullopt};
    }
    if (!inFrame_) {
        if (now < due_) return {{}, due_};
        if (!beginFrame(format)) return {{BulkChunk::Status::Stall}, std::nullopt};
    }
    const size_t n = std::min(maxLength, length_ - sent_);
    const BulkChunk chunk{BulkChunk::Status::Data, frame_.data() + sent_, n};
    sent_ += n;
    if (sent_ == length_) {
        ++framesSent_;
        endFrame(format, now);
    }
    return {chunk, std::nullopt};
}

bool FrameStream::beginFrame(const FrameFormat& format) {
    if (size_t{format.words} * 4 > kMaxPayload) return false;
    if (builtWords_ != format.words || built16Bit_ != format.is16Bit) build(format);
    writeEnvelope(frame_, pixelSum_, nextNumber_++);
    length_ = frame_.size() - std::min(shortenBy_, frame_.size());
    shortenBy_ = 0;
    sent_ = 0;
    inFrame_ = true;
    return true;
}

void FrameStream::endFrame(const FrameFormat& format, Clock::time_point now) {
    inFrame_ = false;
    due_ = std::max(due_ + period(format), now);
}

void FrameStream::build(const FrameFormat& format) {
    const size_t payload = size_t{format.words} * 4;
    frame_.resize(payload + kEnvelope);
    fillPayload(frame_.data() + kPayloadOffset, format.words);
    pixelSum_ = pixelSum(frame_.data() + kPayloadOffset, payload, format.is16Bit);
    builtWords_ = format.words;
    built16Bit_ = format.is16Bit;
}

std::vector<uint8_t> FrameStream::expectedFrame(const FrameFormat& format, uint32_t number) {
    std::vector<uint8_t> frame(size_t{format.words} * 4 + kEnvelope);
    fillPayload(frame.data() + kPayloadOffset, format.words);
    writeEnvelope(frame, pixelSum(frame.data() + kPayloadOffset, frame.size() - kEnvelope, format.is16Bit),
                  number);
    return frame;
}

}  // namespace vrs::sim
