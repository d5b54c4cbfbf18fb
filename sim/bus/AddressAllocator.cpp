/*
 * Keeps a bitmap of the bus addresses in use, plus a cursor that only automatic picks move.
 */
#include "AddressAllocator.h"

namespace vrs::sim {

std::optional<uint8_t> AddressAllocator::take(uint8_t wanted) {
    if (wanted != 0) {
        if (wanted > kLast || used_[wanted]) return std::nullopt;
        used_[wanted] = true;
        return wanted;
    }
    for (unsigned i = 0; i < kLast; ++i) {
        // With next_ at 127, i = 0 tries 127 and i = 1 wraps to 1.
        const unsigned a = (next_ - 1 + i) % kLast + 1;
        if (used_[a]) continue;
        used_[a] = true;
        next_ = a % kLast + 1;
        return static_cast<uint8_t>(a);
    }
    return std::nullopt;
}

void AddressAllocator::release(uint8_t address) {
    if (address <= kLast) used_[address] = false;
}

}  // namespace vrs::sim
