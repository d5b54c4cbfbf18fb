// The image sensor's registers as the controller reaches them: one 16-bit cell per
// address. A single write (0xB0, 0xB3) stores a whole 16-bit value; the byte-wise
// requests (0xB1, 0xB2) move one byte per address, stored as 0x00nn and read back as
// the low byte, so a multi-byte value written low byte first lands in reg, reg+1, …
//
// A sensor with a register hold stages every write made while its hold register is
// non-zero and applies the staged writes, in order, when the hold register gets 0,
// so that a frame never starts with a multi-byte setting half-written. Byte-wise
// writes of more than one byte made while the hold is off are counted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vrs::sim {

class SensorRegisterFile {
  public:
    static constexpr size_t kSize = 65536;

    SensorRegisterFile();

    // The register whose non-zero value holds writes back; none by default.
    void setHoldRegister(std::optional<uint16_t> reg) { holdRegister_ = reg; }

    void write(uint16_t reg, uint16_t value);
    // False (nothing changes) when the range runs past the last address.
    bool writeBytes(uint16_t reg, std::span<const uint8_t> data);
    std::optional<std::vector<uint8_t>> readBytes(uint16_t reg, size_t length) const;

    uint16_t value(uint16_t reg) const { return cells_[reg]; }
    bool held() const { return holdRegister_ && cells_[*holdRegister_] != 0; }
    unsigned writesOutsideHold() const { return writesOutsideHold_; }

  private:
    bool inRange(uint32_t reg, size_t length) const { return reg + length <= kSize; }
    void store(uint16_t reg, uint16_t value);

    std::vector<uint16_t> cells_;
    std::optional<uint16_t> holdRegister_;
    std::vector<std::pair<uint16_t, uint16_t>> staged_;  // register, value
    unsigned writesOutsideHold_ = 0;
};

}  // namespace vrs::sim
