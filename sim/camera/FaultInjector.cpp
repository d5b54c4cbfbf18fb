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
    if (garbage_.contains(request)) {
        data.resize(wLength);
        for (auto& b : data) b = nextRandom();
    }
    if (auto it = replyLength_.find(request); it != replyLength_.end()) data.resize(it->second, 0);
}

}  // namespace vrs::sim
