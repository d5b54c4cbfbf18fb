/*
 * Stores armed faults and applies them to reply buffers that the caller passes in. Per-request
 * faults stay until switched off, while hostile mode runs on a budget of turns shared by control
 * requests and bulk reads. The two modes draw from separate xorshift states, so using one does not
 * shift the other's sequence.
 */
#include "FaultInjector.h"

namespace vrs::sim {

void FaultInjector::setStall(uint8_t request, bool on) {
    if (on)
        stalled_.insert(request);
    else
        stalled_.erase(request);
}

void FaultInjector::setReplyLength(uint8_t request, std::optional<size_t> bytes) {
    if (bytes)
        replyLength_[request] = *bytes;
    else
        replyLength_.erase(request);
}

void FaultInjector::setGarbage(uint8_t request, bool on) {
    if (on)
        garbage_.insert(request);
    else
        garbage_.erase(request);
}

uint8_t FaultInjector::nextRandom() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return static_cast<uint8_t>(random_ >> 24);
}

void FaultInjector::shapeInReply(uint8_t request, uint16_t wLength, std::vector<uint8_t>& data) {
    // Garbage comes before the length override, so a request with both armed gets random bytes cut
    // to the set length, or padded with zeros beyond wLength.
    if (garbage_.contains(request)) {
        data.resize(wLength);
        for (auto& b : data) b = nextRandom();
    }
    if (auto it = replyLength_.find(request); it != replyLength_.end()) data.resize(it->second, 0);
}

void FaultInjector::setHostile(uint32_t seed, unsigned turns) {
    hostileRandom_ = seed ? seed : 1;  // xorshift never leaves 0
    hostileTurns_ = turns;
}

namespace {

uint32_t Xorshift(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

FaultInjector::HostileTurn FaultInjector::nextHostileTurn() {
    // Returns before drawing, so an exhausted budget leaves the random state untouched.
    if (hostileTurns_ == 0) return HostileTurn::Off;
    --hostileTurns_;
    switch (Xorshift(hostileRandom_) % 4) {
        case 0:
            return HostileTurn::Stall;
        case 1:
            return HostileTurn::Garbage;
        case 2:
            return HostileTurn::Length;
        default:
            return HostileTurn::True;
    }
}

// Takes the turn that nextHostileTurn() returned; for Off, True and Stall the data stays as it is.
void FaultInjector::hostileReply(HostileTurn turn, uint16_t wLength, std::vector<uint8_t>& data) {
    if (turn == HostileTurn::Garbage) {
        data.resize(wLength);
        for (auto& b : data) b = uint8_t(Xorshift(hostileRandom_));
    } else if (turn == HostileTurn::Length) {
        // The new length lies between 0 and wLength inclusive. Existing bytes up to it are kept,
        // and the fill value is used only where the reply grows.
        data.resize(Xorshift(hostileRandom_) % (size_t(wLength) + 1), uint8_t(Xorshift(hostileRandom_)));
    }
}

bool FaultInjector::hostileBulk(size_t maxLength, std::vector<uint8_t>& out) {
    if (hostileTurns_ == 0) return false;
    --hostileTurns_;
    // Gives 1 to maxLength bytes; a maxLength of 0 gives an empty buffer and avoids a modulo by
    // zero.
    out.resize(maxLength ? Xorshift(hostileRandom_) % maxLength + 1 : 0);
    // Now and then a frame's marks, so that the envelope check has something to weigh.
    for (auto& b : out) b = uint8_t(Xorshift(hostileRandom_));
    // The size test comes first because both marks need room; about one buffer in eight gets them.
    if (out.size() >= 2 && Xorshift(hostileRandom_) % 8 == 0) {
        out[0] = 0x77;
        out[1] = 0xEE;
    }
    return true;
}

}  // namespace vrs::sim
