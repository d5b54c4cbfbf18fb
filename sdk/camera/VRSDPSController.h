// Dead-pixel suppression: averages dark frames, builds the camera's dead-pixel
// table from a dark frame or a bitmap, stores it in the camera's flash and reads
// it back.
//
// The table, little-endian: uint32 count, uint16 0xFFFF, then for every row r of
// the sensor: uint16 r, one uint16 column per dead pixel of that row (ascending),
// uint16 0xFFFF.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class VRSCamera;

class VRSDPSController {
  public:
    // Largest table the flash area takes, in bytes.
    static constexpr uint32_t kTableCapacity = 640000;

    void SetMakeDark(bool on, int frames);
    bool IsMakingDark() const { return makingDark; }
    // Adds one 16-bit frame of `len` bytes, weighted 1/darkFrames, into `dark`.
    void DoMakeDark(const unsigned char* frame, unsigned char* dark, unsigned len);

    // Build the table (from a 16-bit dark of width x height, or a bitmap with one
    // byte per pixel, non-zero = dead), write it to `cam`'s flash and read it back.
    // `count` and `tableBytes` (without the 4-byte count) are written once built.
    bool WriteDPSTableToFlash(const unsigned char* dark, unsigned len, unsigned width, unsigned height,
                              unsigned* count, unsigned* tableBytes, VRSCamera* cam);
    bool WriteDPSTableToFlashByBitmap(const unsigned char* bitmap, unsigned len, unsigned width,
                                      unsigned height, unsigned* count, unsigned* tableBytes, VRSCamera* cam);
    // Full-sensor positions (row * maxWidth + column) of a table without its count,
    // ascending and each once, whatever order the stored rows come in: the table
    // comes from the camera's flash, and the correction relies on the order.
    static std::vector<uint32_t> ParseTable(const uint8_t* table, uint32_t bytes, uint32_t maxWidth,
                                            uint32_t maxHeight, uint32_t count);
    // Reads the stored table into the cache: its count and its length without the count.
    bool ReadDPSTableInfo(unsigned* count, unsigned* tableBytes, VRSCamera* cam);
    // Copies `len` bytes of the cached table (after its count) and drops the cache.
    bool ReadDPSTable(unsigned char* dst, unsigned len, VRSCamera* cam);

    void SetHotThreshold(unsigned value, bool manual) {
        hotThreshold = value;
        hotThresholdSet = manual;
    }
    void SetColdThreshold(int value, bool manual) {
        coldThreshold = value;
        coldThresholdSet = manual;
    }

    // Callers poll these while another thread builds or averages.
    std::atomic<uint8_t> makingDark{0};
    int32_t darkFrames = 1;
    int32_t darkFrameCount = 0;
    int32_t darkMean = 0;
    std::atomic<uint32_t> hotThreshold{0};
    std::atomic<int32_t> coldThreshold{-1};
    std::atomic<uint8_t> hotThresholdSet{0}, coldThresholdSet{0};
    std::atomic<uint8_t> writeProgress{0};

  private:
    bool StoreTable(uint8_t* table, uint32_t totalBytes, uint32_t deadCount, VRSCamera* cam);

    std::unique_ptr<uint8_t[]> tableCache;
};

// Replaces every listed pixel of a width x height frame by the integer mean of its
// unlisted same-colour neighbours (step 2 on a colour mosaic). `positions` ascend,
// so listed neighbours above and to the left are already corrected when used as
// fallbacks. 16-bit values keep only the sensor's `bitDepth` top bits.
template <class T>
void FixDeadPixByDeadPixelPosTemplate(T* buf, uint32_t width, uint32_t height, bool isColor,
                                      const uint32_t* positions, uint32_t count, bool is16Bit,
                                      uint32_t bitDepth);
extern template void FixDeadPixByDeadPixelPosTemplate<uint8_t>(uint8_t*, uint32_t, uint32_t, bool,
                                                               const uint32_t*, uint32_t, bool, uint32_t);
extern template void FixDeadPixByDeadPixelPosTemplate<uint16_t>(uint16_t*, uint32_t, uint32_t, bool,
                                                                const uint32_t*, uint32_t, bool, uint32_t);
