/*
 * Models the chip as an array of bytes and a countdown of busy polls. Programming and erasing
 * change the bytes and restart the countdown, and pollStatus() runs it down. The countdown is only
 * reported: commands and reads are carried out while it runs.
 */
#include "NorFlash.h"

#include <algorithm>

namespace vrs::sim {

NorFlash::NorFlash() : cells_(kSize, 0xFF) {}

bool NorFlash::program(uint32_t address, std::span<const uint8_t> data) {
    if (data.size() > kMaxProgramLength || !inRange(address, data.size())) return false;
    // The AND can clear bits but not set them: 0xF0 programmed over 0x3C leaves 0x30, so new data
    // normally needs an erase first.
    for (size_t i = 0; i < data.size(); ++i) cells_[address + i] &= data[i];
    busyPolls_ = kBusyPolls;
    return true;
}

bool NorFlash::eraseSector(uint32_t sector) {
    // The product is taken in 64 bits because sector 0x100000 × 4096 is 2^32, which in 32 bits
    // would wrap to 0 and pass as the first sector.
    if (!inRange(uint64_t{sector} * kSectorSize, kSectorSize)) return false;
    erase(sector * kSectorSize, kSectorSize);
    return true;
}

bool NorFlash::eraseBlock(uint32_t block) {
    if (!inRange(uint64_t{block} * kBlockSize, kBlockSize)) return false;
    erase(block * kBlockSize, kBlockSize);
    return true;
}

void NorFlash::erase(uint32_t address, uint32_t length) {
    std::fill_n(cells_.begin() + address, length, uint8_t{0xFF});
    busyPolls_ = kBusyPolls;
}

std::optional<std::vector<uint8_t>> NorFlash::read(uint32_t address, size_t length) const {
    if (!inRange(address, length)) return std::nullopt;
    return std::vector<uint8_t>(cells_.begin() + address, cells_.begin() + address + length);
}

// After a program or an erase, two polls return 1 and the third returns 0.
uint8_t NorFlash::pollStatus() {
    if (busyPolls_ == 0) return 0;
    --busyPolls_;
    return 1;
}

void NorFlash::store(uint32_t address, std::span<const uint8_t> data) {
    // Tested first because kSize - address is unsigned and would wrap for an address beyond the
    // end.
    if (address >= kSize) return;
    const size_t n = std::min<size_t>(data.size(), kSize - address);
    std::copy_n(data.begin(), n, cells_.begin() + address);
}

std::vector<uint8_t> NorFlash::contents(uint32_t address, size_t length) const {
    if (address >= kSize) return {};
    const size_t n = std::min<size_t>(length, kSize - address);
    return std::vector<uint8_t>(cells_.begin() + address, cells_.begin() + address + n);
}

}  // namespace vrs::sim
