/*
 * Packs a flash record into 64 little-endian bytes and reads one back after checking its tag and
 * checksum. Build stores the checksum last, over the finished fields; Parse recomputes the same
 * sum.
 */
#include "FlashInfoRecord.h"

#include <cstring>

namespace {

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

constexpr size_t kTagSize = 8, kAddress = 8, kLength = 12, kDataSum = 16, kChecksum = 20, kIdLength = 22,
                 kId = 24;

}  // namespace

uint16_t FlashInfoRecord::Checksum(const uint8_t* record) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kSize; ++i)
        if (i != kChecksum && i != kChecksum + 1) sum += record[i];
    return uint16_t(sum);
}

FlashInfoRecord::Bytes FlashInfoRecord::Build(const char* tag, uint32_t address, uint32_t length,
                                              uint32_t dataSum, const uint8_t* id, uint16_t idLength) {
    Bytes r{};
    // At most 7 characters are copied into zeroed bytes, so the tag keeps its NUL.
    std::strncpy(reinterpret_cast<char*>(r.data()), tag, kTagSize - 1);
    put32(&r[kAddress], address);
    put32(&r[kLength], length);
    put32(&r[kDataSum], dataSum);
    // An ID that is null or too long leaves the ID length 0. At the maximum, 24 + 40 reaches
    // exactly the record's end.
    if (id && idLength <= kMaxIdLength) {
        r[kIdLength] = uint8_t(idLength);
        r[kIdLength + 1] = uint8_t(idLength >> 8);
        std::memcpy(&r[kId], id, idLength);
    }
    const uint16_t sum = Checksum(r.data());
    r[kChecksum] = uint8_t(sum);
    r[kChecksum + 1] = uint8_t(sum >> 8);
    return r;
}

bool FlashInfoRecord::Parse(const uint8_t* stored, const char* tag, FlashInfoRecord* out) {
    const size_t tagLength = std::strlen(tag);
    if (tagLength >= kTagSize || std::memcmp(stored, tag, tagLength + 1) != 0) return false;
    if (Checksum(stored) != get16(&stored[kChecksum])) return false;
    out->address = get32(&stored[kAddress]);
    out->length = get32(&stored[kLength]);
    out->dataSum = get32(&stored[kDataSum]);
    // Taken as stored, without a range check: compare it with kMaxIdLength before copying from id.
    out->idLength = get16(&stored[kIdLength]);
    out->id = &stored[kId];
    return true;
}
