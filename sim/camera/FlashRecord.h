// The 64-byte info record that describes an item stored in the camera's flash.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrs::sim {

class FlashRecord {
  public:
    static constexpr size_t kSize = 64;
    static constexpr size_t kMaxIdLength = 40;

    // Where the records live; each sits alone in its 4 KiB sector.
    static constexpr uint32_t kCamInfoAddress = 0x40000;
    static constexpr uint32_t kFpgaAddress = 0x41000;
    static constexpr uint32_t kHpcAddress = 0x42000;
    static constexpr uint32_t kCamIdAddress = 0x43000;

    // Where the data the records describe live.
    static constexpr uint32_t kCamInfoDataAddress = 0x40100;
    static constexpr uint32_t kHpcDataAddress = 0x60000;
    static constexpr uint32_t kFpgaDataAddress = 0x180000;

    using Bytes = std::array<uint8_t, kSize>;

    static FlashRecord camId(std::string_view id);  // longer IDs are cut to kMaxIdLength
    static FlashRecord hpc(uint32_t length, uint32_t byteSum);
    static FlashRecord camInfo(uint32_t length, uint16_t byteSum);
    static FlashRecord fpga(uint32_t length);  // length includes the 256-byte lead

    // The stored record, or nothing when the tag is unknown, the record checksum is
    // wrong or the ID length is out of bounds.
    static std::optional<FlashRecord> parse(std::span<const uint8_t> bytes);

    // Sum of the 64 bytes with the checksum field counted as zero, modulo 65536.
    static uint16_t checksumOf(std::span<const uint8_t, kSize> bytes);

    Bytes bytes() const;

    const std::string& tag() const { return tag_; }
    uint32_t address() const { return address_; }
    uint32_t length() const { return length_; }
    uint32_t dataChecksum() const { return dataChecksum_; }
    const std::string& id() const { return id_; }

  private:
    FlashRecord(std::string tag, uint32_t address, uint32_t length, uint32_t dataChecksum,
                std::string id = {});

    std::string tag_;
    uint32_t address_ = 0;
    uint32_t length_ = 0;
    uint32_t dataChecksum_ = 0;
    std::string id_;
};

}  // namespace vrs::sim
