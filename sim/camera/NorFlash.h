// The camera's 4 MiB serial NOR flash: programming only clears bits, erasing sets a
// whole sector or block back to 0xFF, and each program or erase leaves the chip
// busy for a fixed number of status polls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vrs::sim {

class NorFlash {
  public:
    static constexpr uint32_t kSize = 4u << 20;
    static constexpr uint32_t kPageSize = 256;
    static constexpr uint32_t kSectorSize = 4096;
    static constexpr uint32_t kBlockSize = 65536;
    static constexpr size_t kMaxProgramLength = 4096;
    // Polls are counted, not timed, so tests see the same busy sequence on every run.
    static constexpr unsigned kBusyPolls = 2;

    NorFlash();

    // False (nothing changes) when the range leaves the chip or is longer than one program request.
    bool program(uint32_t address, std::span<const uint8_t> data);
    bool eraseSector(uint32_t sector);
    bool eraseBlock(uint32_t block);
    std::optional<std::vector<uint8_t>> read(uint32_t address, size_t length) const;

    // One status poll: non-zero while busy. Each poll brings the chip closer to idle.
    uint8_t pollStatus();

    // Factory programming: stores the bytes as they are, no erase needed, not busy.
    // The part beyond the end of the chip is dropped.
    void store(uint32_t address, std::span<const uint8_t> data);
    // What is stored in the range, cut at the end of the chip.
    std::vector<uint8_t> contents(uint32_t address, size_t length) const;

  private:
    bool inRange(uint64_t address, uint64_t length) const { return address + length <= kSize; }
    void erase(uint32_t address, uint32_t length);

    std::vector<uint8_t> cells_;
    unsigned busyPolls_ = 0;
};

}  // namespace vrs::sim
