// The 64-byte info record that tells the SDK what the camera's flash holds and
// where: tag, data address, data length, data checksum, record checksum, and for
// the custom ID the ID itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class FlashInfoRecord {
  public:
    static constexpr std::size_t kSize = 64;
    static constexpr uint16_t kMaxIdLength = 40;
    using Bytes = std::array<uint8_t, kSize>;

    static Bytes Build(const char* tag, uint32_t address, uint32_t length, uint32_t dataSum,
                       const uint8_t* id = nullptr, uint16_t idLength = 0);

    // The record as stored, if its tag (with the NUL after it) and checksum are right.
    static bool Parse(const uint8_t* stored, const char* tag, FlashInfoRecord* out);

    // Sum of the 64 bytes with the checksum field counted as zero, modulo 65536.
    static uint16_t Checksum(const uint8_t* record);

    uint32_t address = 0;
    uint32_t length = 0;
    uint32_t dataSum = 0;
    uint16_t idLength = 0;
    const uint8_t* id = nullptr;  // points into the parsed bytes
};
