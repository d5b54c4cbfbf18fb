/*
 * Decides which stream faults hit each frame. Every kind has its own slot with a repeat interval,
 * a counter and a one-shot flag; nextFrame() advances them, so it must be called exactly once per
 * frame begun.
 */
#include "BulkFaults.h"

namespace vrs::sim {

namespace {

// Same order as the BulkFault enum, because name() and parse() convert between index and kind.
constexpr std::array<std::string_view, kBulkFaultKinds> kNames = {
    "drop-chunk", "short-frame", "long-frame", "bad-head", "bad-tail",
    "bad-tag",    "problem",     "stall",      "silent",   "unplug",
};

}  // namespace

void BulkFaults::set(BulkFault kind, unsigned every) {
    Slot& s = slots_[size_t(kind)];
    s.every = every;
    s.counted = 0;
}

void BulkFaults::once(BulkFault kind) {
    slots_[size_t(kind)].once = true;
}

void BulkFaults::clear() {
    slots_ = {};
}

uint32_t BulkFaults::nextFrame() {
    uint32_t mask = 0;
    for (size_t k = 0; k < kBulkFaultKinds; ++k) {
        Slot& s = slots_[k];
        bool hit = s.once;
        s.once = false;
        // With every = 3, frames 3, 6 and 9 are hit. The zero test also guards the modulo.
        if (s.every > 0 && ++s.counted % s.every == 0) hit = true;
        if (hit) mask |= uint32_t{1} << k;
    }
    return mask;
}

std::string_view BulkFaults::name(BulkFault kind) {
    return kNames[size_t(kind)];
}

std::optional<BulkFault> BulkFaults::parse(std::string_view name) {
    for (size_t k = 0; k < kBulkFaultKinds; ++k)
        if (kNames[k] == name) return BulkFault(k);
    return std::nullopt;
}

}  // namespace vrs::sim
