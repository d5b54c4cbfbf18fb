/*
 * Builds and reads the fixed-size, little-endian header records kept in flash. The factories fill
 * in tag, address and length for each kind of record; bytes() serialises one and parse() reverses
 * it, refusing a record whose tag, checksum or id length does not hold. Both use checksumOf() and
 * the same offsets, so a layout change reaches the two directions together.
 */
#include "FlashRecord.h"

#include <algorithm>
#include <cstring>

namespace vrs::sim {

namespace {

constexpr size_t kTagOffset = 0;
constexpr size_t kTagSize = 8;
constexpr size_t kAddressOffset = 8;
constexpr size_t kLengthOffset = 12;
constexpr size_t kDataSumOffset = 16;
constexpr size_t kChecksumOffset = 20;
constexpr size_t kIdLengthOffset = 22;
constexpr size_t kIdOffset = 24;

constexpr std::array<std::string_view, 4> kTags{"HPC:", "CAMID:", "CAMIF:", "FPGA:"};
constexpr std::string_view kCamIdTag = "CAMID:";

void putLe(FlashRecord::Bytes& b, size_t offset, uint32_t value, size_t width) {
    // Least significant byte first: 0x0210 with width 2 is stored as 10 02.
    for (size_t i = 0; i < width; ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getLe(std::span<const uint8_t> b, size_t offset, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint32_t{b[offset + i]} << (8 * i);
    return value;
}

}  // namespace

FlashRecord::FlashRecord(std::string tag, uint32_t address, uint32_t length, uint32_t dataChecksum,
                         std::string id)
    : tag_(std::move(tag)),
      address_(address),
      length_(length),
      dataChecksum_(dataChecksum),
      id_(std::move(id)) {}

FlashRecord FlashRecord::camId(std::string_view id) {
    // The id is cut to kMaxIdLength, the same limit parse() enforces, so a long id still gives a
    // record that can be read back.
    return FlashRecord(std::string(kCamIdTag), 0, 0, 0, std::string(id.substr(0, kMaxIdLength)));
}

FlashRecord FlashRecord::hpc(uint32_t length, uint32_t byteSum) {
    return FlashRecord("HPC:", kHpcDataAddress, length, byteSum);
}

FlashRecord FlashRecord::camInfo(uint32_t length, uint16_t byteSum) {
    return FlashRecord("CAMIF:", kCamInfoDataAddress, length, byteSum);
}

FlashRecord FlashRecord::fpga(uint32_t length) {
    return FlashRecord("FPGA:", kFpgaDataAddress, length, 0);
}

uint16_t FlashRecord::checksumOf(std::span<const uint8_t, kSize> bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kSize; ++i)
        if (i != kChecksumOffset && i != kChecksumOffset + 1) sum += bytes[i];
    return static_cast<uint16_t>(sum);
}

FlashRecord::Bytes FlashRecord::bytes() const {
    Bytes b{};
    // Copies at most 7 characters into the zeroed 8-byte field, which leaves a terminating NUL.
    std::memcpy(b.data() + kTagOffset, tag_.data(), std::min(tag_.size(), kTagSize - 1));
    putLe(b, kAddressOffset, address_, 4);
    putLe(b, kLengthOffset, length_, 4);
    putLe(b, kDataSumOffset, dataChecksum_, 4);
    if (tag_ == kCamIdTag) {
        putLe(b, kIdLengthOffset, static_cast<uint32_t>(id_.size()), 2);
        std::memcpy(b.data() + kIdOffset, id_.data(), id_.size());
    }
    // Must come last, since it sums the fields written above.
    putLe(b, kChecksumOffset, checksumOf(b), 2);
    return b;
}

std::optional<FlashRecord> FlashRecord::parse(std::span<const uint8_t> bytes) {
    // Extra input is allowed; only the first kSize bytes are looked at.
    if (bytes.size() < kSize) return std::nullopt;
    std::span<const uint8_t, kSize> record = bytes.first<kSize>();

    // Readers compare the tag as a C string, so the NUL after it is part of the format.
    const auto* tagBytes = reinterpret_cast<const char*>(record.data());
    // strnlen stops at the field's end if there is no NUL. Such an 8-character tag matches none of
    // kTags and is refused.
    const std::string tag(tagBytes, strnlen(tagBytes, kTagSize));
    if (std::find(kTags.begin(), kTags.end(), tag) == kTags.end()) return std::nullopt;
    if (getLe(record, kChecksumOffset, 2) != checksumOf(record)) return std::nullopt;

    std::string id;
    if (tag == kCamIdTag) {
        const size_t idLength = getLe(record, kIdLengthOffset, 2);
        // Checked before the id is copied, because a matching checksum does not limit the stored
        // length.
        if (idLength > kMaxIdLength) return std::nullopt;
        id.assign(reinterpret_cast<const char*>(record.data() + kIdOffset), idLength);
    }
    return FlashRecord(tag, getLe(record, kAddressOffset, 4), getLe(record, kLengthOffset, 4),
                       getLe(record, kDataSumOffset, 4), std::move(id));
}

}  // namespace vrs::sim
