// A 64-byte record read from the camera's flash, whatever it holds: a record is
// taken only with its tag and checksum, and an ID of the length readers accept
// (at most kMaxIdLength) lies inside the record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FlashInfoRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t stored[FlashInfoRecord::kSize] = {};
    std::memcpy(stored, data, std::min(size, sizeof stored));
    for (const char* tag : {"HPC:", "CAMID:", "CAMIF:", "FPGA:"}) {
        FlashInfoRecord record;
        if (!FlashInfoRecord::Parse(stored, tag, &record)) continue;
        if (std::memcmp(stored, tag, std::strlen(tag) + 1) != 0) std::abort();
        const uint16_t accepted = std::min(record.idLength, FlashInfoRecord::kMaxIdLength);
        if (!record.id || record.id < stored || record.id + accepted > stored + sizeof stored) std::abort();
        // What a reader copies.
        uint8_t id[FlashInfoRecord::kMaxIdLength];
        std::memcpy(id, record.id, accepted);
        // A record built from what was parsed parses the same.
        const auto rebuilt =
            FlashInfoRecord::Build(tag, record.address, record.length, record.dataSum, id, accepted);
        FlashInfoRecord again;
        if (!FlashInfoRecord::Parse(rebuilt.data(), tag, &again) || again.address != record.address ||
            again.length != record.length || again.dataSum != record.dataSum || again.idLength != accepted ||
            std::memcmp(again.id, id, accepted) != 0)
            std::abort();
    }
    return 0;
}
