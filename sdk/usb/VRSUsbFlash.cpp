// The camera's serial flash: page, sector and block requests, and the tagged records
// and firmware images laid out on it.
#include "VRSUsb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "ControlRequests.h"
#include "FlashInfoRecord.h"

namespace {

using enum ControlRequests::Request;

// A flash erase or program that is still busy after this long will not finish.
constexpr auto kFlashBusyLimit = std::chrono::seconds(10);

}  // namespace

bool VRSUsb::FlashWaitIdle() {
    const auto deadline = std::chrono::steady_clock::now() + kFlashBusyLimit;
    for (;;) {
        uint8_t busy = 1;
        if (!Fx3FlashStaRead(&busy)) return false;
        if (busy == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

bool VRSUsb::Fx3FlashPageWrite(uint16_t page, uint8_t* data, uint16_t len) {
    if (len > 4096) return false;
    if (!UsbCmd(kFlashProgram, 0, page, false, data, len)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return FlashWaitIdle();
}

bool VRSUsb::Fx3FlashPageRead(uint16_t page, uint8_t* data, uint16_t len) {
    return UsbCmd(kFlashRead, 0, page, true, data, len);
}

bool VRSUsb::Fx3FlashSectorErase(uint16_t sector) {
    if (!UsbCmd(kFlashErase, 1, sector, false, nullptr, 0)) return false;
    return FlashWaitIdle();
}

bool VRSUsb::Fx3FlashBlockErase(uint8_t block) {
    if (!UsbCmd(kFlashErase, 0, block, false, nullptr, 0)) return false;
    return FlashWaitIdle();
}

bool VRSUsb::Fx3FlashStaRead(uint8_t* busy) {
    if (!busy) return false;
    return UsbCmd(kFlashStatus, 0, 0, true, busy, 1);
}

// ---- flash records and firmware images ----

namespace {

constexpr uint32_t kPiece = 4096, kBlock = 65536, kSector = 4096, kPage = 256;
constexpr uint32_t kFx3FwMax = 0x40000;
constexpr uint32_t kCamInfoRecord = 0x40000, kCamInfoData = 0x40100, kCamInfoMax = 2048;
constexpr uint32_t kFpgaRecord = 0x41000, kFpgaData = 0x180000, kFpgaMax = 0x280000, kFpgaLead = 256;
constexpr uint32_t kHpcRecord = 0x42000, kHpcData = 0x60000, kHpcMax = 0xA0000;
constexpr uint32_t kCamIdRecord = 0x43000;

// The 32-bit sum of the bytes, the data checksum of the flash records.
uint32_t byteSum(const uint8_t* data, size_t length) {
    return std::accumulate(data, data + length, 0u);
}

void report(uint8_t* progress, unsigned value) {
    if (progress) *progress = uint8_t(value);
}

}  // namespace

const char* FlashResultName(FlashResult result) {
    switch (result) {
        case FlashResult::Ok:
            return "ok";
        case FlashResult::Misaligned:
            return "address not aligned";
        case FlashResult::TooLong:
            return "data too long for its area";
        case FlashResult::ProgramFailed:
            return "program request failed";
        case FlashResult::ReadFailed:
            return "read request failed";
        case FlashResult::EraseFailed:
            return "erase failed";
        case FlashResult::BadData:
            return "read-back differs or record invalid";
        case FlashResult::NoFile:
            return "firmware file unreadable or empty";
    }
    return "unknown";
}

std::unique_ptr<uint8_t[]> VRSUsb::OpenFile(const char* path, uint32_t& len, uint32_t lead) {
    len = 0;
    if (!path) return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return nullptr;
    const long size = std::ftell(file.get());
    if (size <= 0 || uint64_t(size) + lead > UINT32_MAX) return nullptr;
    std::rewind(file.get());
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size) + lead]);
    if (std::fread(buffer.get() + lead, 1, size_t(size), file.get()) != size_t(size)) return nullptr;
    len = uint32_t(size) + lead;
    return buffer;
}

bool VRSUsb::FlashRead(uint32_t addr, uint8_t* data, uint32_t len) {
    for (uint32_t done = 0; done < len; done += kPiece) {
        const uint16_t size = uint16_t(std::min(kPiece, len - done));
        if (!Fx3FlashPageRead(uint16_t((addr + done) / kPage), data + done, size)) return false;
    }
    return true;
}

FlashResult VRSUsb::FlashProgramVerify(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress) {
    const uint32_t pieces = (len + kPiece - 1) / kPiece;
    std::vector<uint8_t> readBack(kPiece);
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint32_t offset = kPiece * i;
        const uint16_t size = uint16_t(std::min(kPiece, len - offset));
        const uint16_t page = uint16_t(addr / kPage + 16 * i);
        if (!Fx3FlashPageWrite(page, const_cast<uint8_t*>(data + offset), size))
            return FlashResult::ProgramFailed;
        if (!Fx3FlashPageRead(page, readBack.data(), size)) return FlashResult::ReadFailed;
        if (std::memcmp(readBack.data(), data + offset, size) != 0) return FlashResult::BadData;
        report(progress, 50 + 50 * i / pieces);
    }
    report(progress, 100);
    return FlashResult::Ok;
}

FlashResult VRSUsb::FlashBlockDown(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress) {
    if (addr % kBlock) return FlashResult::Misaligned;
    const uint8_t blocks = uint8_t((len + kBlock - 1) / kBlock);
    for (unsigned k = 1; k <= blocks; ++k) {
        if (!Fx3FlashBlockErase(uint8_t(addr / kBlock + k - 1))) return FlashResult::EraseFailed;
        report(progress, 50 * k / blocks);
    }
    report(progress, 50);
    return FlashProgramVerify(addr, data, len, progress);
}

FlashResult VRSUsb::FlashSectorDown(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress) {
    if (addr % kSector) return FlashResult::Misaligned;
    return FlashProgramVerify(addr, data, len, progress);
}

FlashResult VRSUsb::FlashRecordWrite(uint32_t addr, const uint8_t* record) {
    if (!Fx3FlashSectorErase(uint16_t(addr / kSector))) return FlashResult::EraseFailed;
    uint8_t scratch = 0;
    return FlashSectorDown(addr, record, FlashInfoRecord::kSize, &scratch);
}

FlashResult VRSUsb::FlashFx3FwWrite(const char* path, uint8_t* progress) {
    report(progress, 0);
    uint32_t len = 0;
    const auto image = OpenFile(path, len, 0);
    if (!image) return FlashResult::NoFile;
    if (len > kFx3FwMax) return FlashResult::TooLong;
    return FlashBlockDown(0, image.get(), len, progress);
}

FlashResult VRSUsb::FlashFpgaFwWrite(const char* path, uint8_t* progress) {
    report(progress, 0);
    uint32_t len = 0;
    const auto image = OpenFile(path, len, kFpgaLead);
    if (!image) return FlashResult::NoFile;
    if (len > kFpgaMax) return FlashResult::TooLong;
    std::memset(image.get(), 0xFF, kFpgaLead);
    if (const FlashResult rc = FlashBlockDown(kFpgaData, image.get(), len, progress); rc != FlashResult::Ok)
        return rc;
    const auto record = FlashInfoRecord::Build("FPGA:", kFpgaData, len, 0);
    return FlashRecordWrite(kFpgaRecord, record.data());
}

FlashResult VRSUsb::FlashHpcWrite(const uint8_t* data, uint32_t len, uint8_t* progress) {
    report(progress, 0);
    if (len > kHpcMax) return FlashResult::TooLong;
    if (!data && len) return FlashResult::BadData;
    if (!Fx3FlashSectorErase(uint16_t(kHpcRecord / kSector))) return FlashResult::EraseFailed;
    report(progress, 1);
    if (const FlashResult rc = FlashBlockDown(kHpcData, data, len, progress); rc != FlashResult::Ok)
        return rc;
    const auto record = FlashInfoRecord::Build("HPC:", kHpcData, len, byteSum(data, len));
    uint8_t scratch = 0;
    return FlashSectorDown(kHpcRecord, record.data(), FlashInfoRecord::kSize, &scratch);
}

bool VRSUsb::FlashHpcInfoRead(uint32_t* addr, uint32_t* len, uint32_t* sum) {
    uint8_t stored[FlashInfoRecord::kSize];
    FlashInfoRecord rec;
    if (!Fx3FlashPageRead(uint16_t(kHpcRecord / kPage), stored, sizeof stored)) return false;
    if (!FlashInfoRecord::Parse(stored, "HPC:", &rec) || rec.length > kHpcMax) return false;
    if (addr) *addr = rec.address;
    if (len) *len = rec.length;
    if (sum) *sum = rec.dataSum;
    return true;
}

bool VRSUsb::FlashHpcRead(uint8_t* data, uint32_t* len) {
    uint32_t addr = 0, stored = 0, sum = 0;
    if (!len || !data || !FlashHpcInfoRead(&addr, &stored, &sum) || *len < stored) return false;
    *len = stored;
    if (!FlashRead(addr, data, stored)) return false;
    return byteSum(data, stored) == sum;
}

FlashResult VRSUsb::FlashCamIdWrite(const char* id, uint8_t len) {
    if (len > FlashInfoRecord::kMaxIdLength) return FlashResult::TooLong;
    if (!id && len) return FlashResult::BadData;
    const auto record = FlashInfoRecord::Build("CAMID:", 0, 0, 0, reinterpret_cast<const uint8_t*>(id), len);
    return FlashRecordWrite(kCamIdRecord, record.data());
}

bool VRSUsb::FlashCamIdRead(char* id, uint8_t& len) {
    uint8_t stored[FlashInfoRecord::kSize];
    FlashInfoRecord rec;
    if (!id || !Fx3FlashPageRead(uint16_t(kCamIdRecord / kPage), stored, sizeof stored)) return false;
    if (!FlashInfoRecord::Parse(stored, "CAMID:", &rec) || rec.idLength > FlashInfoRecord::kMaxIdLength)
        return false;
    len = uint8_t(std::min<unsigned>(len, rec.idLength));
    std::memcpy(id, rec.id, len);
    return true;
}

FlashResult VRSUsb::FlashCamInfoWrite(const char* data, uint16_t len) {
    if (len > kCamInfoMax) return FlashResult::TooLong;
    if (!data && len) return FlashResult::BadData;
    if (!Fx3FlashSectorErase(uint16_t(kCamInfoRecord / kSector))) return FlashResult::EraseFailed;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    const auto record = FlashInfoRecord::Build("CAMIF:", kCamInfoData, len, byteSum(bytes, len) & 0xFFFF);
    // The data go first, so that a record never describes data that were not written.
    std::vector<uint8_t> readBack(kCamInfoMax);
    if (!Fx3FlashPageWrite(uint16_t(kCamInfoData / kPage), const_cast<uint8_t*>(bytes), len))
        return FlashResult::ProgramFailed;
    if (!Fx3FlashPageRead(uint16_t(kCamInfoData / kPage), readBack.data(), len))
        return FlashResult::ReadFailed;
    if (std::memcmp(readBack.data(), bytes, len) != 0) return FlashResult::BadData;
    if (!Fx3FlashPageWrite(uint16_t(kCamInfoRecord / kPage), const_cast<uint8_t*>(record.data()),
                           FlashInfoRecord::kSize))
        return FlashResult::ProgramFailed;
    if (!Fx3FlashPageRead(uint16_t(kCamInfoRecord / kPage), readBack.data(), FlashInfoRecord::kSize))
        return FlashResult::ReadFailed;
    if (std::memcmp(readBack.data(), record.data(), FlashInfoRecord::kSize) != 0) return FlashResult::BadData;
    return FlashResult::Ok;
}

FlashResult VRSUsb::FlashCamInfoRead(char* data, uint16_t& len) {
    uint8_t stored[FlashInfoRecord::kSize];
    FlashInfoRecord rec;
    if (!Fx3FlashPageRead(uint16_t(kCamInfoRecord / kPage), stored, sizeof stored))
        return FlashResult::ReadFailed;
    if (!FlashInfoRecord::Parse(stored, "CAMIF:", &rec) || rec.length > kCamInfoMax)
        return FlashResult::BadData;
    std::vector<uint8_t> info(rec.length);
    if (!Fx3FlashPageRead(uint16_t(rec.address / kPage), info.data(), uint16_t(rec.length)))
        return FlashResult::ReadFailed;
    if ((byteSum(info.data(), info.size()) & 0xFFFF) != rec.dataSum) return FlashResult::BadData;
    len = uint16_t(std::min<uint32_t>(len, rec.length));
    if (data) std::memcpy(data, info.data(), len);
    return FlashResult::Ok;
}
