/*
 * Builds the dead-pixel table, moves it to and from flash, and repairs the listed pixels of a
 * frame. Dark frames are accumulated into one 16-bit image whose mean gives the default hot
 * threshold; that image, or a bitmap from the caller, is scanned into a table of 16-bit words,
 * which is written and read back. Loading takes two calls in order: the first caches the flash
 * content and yields the sizes, the second copies the words out and frees the cache. Parsing turns
 * them into sorted, unique positions, and the repair relies on that order.
 */
#include "VRSDPSController.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "VRSCamera.h"
#include "VRSLog.h"

namespace {

constexpr uint32_t kTableWords = VRSDPSController::kTableCapacity / 2;
constexpr uint16_t kMark = 0xFFFF;

void PutWord(uint8_t* table, uint32_t index, uint16_t word) {
    table[2 * index] = uint8_t(word & 0xFF);
    table[2 * index + 1] = uint8_t(word >> 8);
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Fills `table` (kTableCapacity bytes, zeroed) and returns its length in bytes.
// A row always gets its end mark, so a full table drops pixels, never structure.
template <class IsDead>
uint32_t BuildTable(uint8_t* table, uint32_t width, uint32_t height, IsDead isDead, uint32_t& deadCount) {
    deadCount = 0;
    // The first two words are left free for the 32-bit count, known only at the end. For two rows
    // with one dead pixel at row 0, column 5, the words after the count are FFFF, 0, 5, FFFF, 1,
    // FFFF: 8 words or 16 bytes in all. The mark that ends a row also opens the next.
    uint32_t used = 2;
    PutWord(table, used++, kMark);
    for (uint32_t r = 0; r < height && used + 2 <= kTableWords; ++r) {
        PutWord(table, used++, uint16_t(r));
        const size_t rowStart = size_t(r) * width;
        for (uint32_t c = 0; c < width; ++c) {
            if (!isDead(rowStart + c)) continue;
            // A column is stored only if the row's end mark still fits behind it. The count is
            // raised after this test, so it matches what the table really lists.
            if (used + 2 > kTableWords) break;
            PutWord(table, used++, uint16_t(c));
            ++deadCount;
        }
        PutWord(table, used++, kMark);
    }
    for (int i = 0; i < 4; ++i) table[i] = uint8_t(deadCount >> (8 * i));
    return used * 2;
}

}  // namespace

// Starts a new series from frame 0; a count of zero or less becomes 5, which also keeps DoMakeDark
// from dividing by zero.
void VRSDPSController::SetMakeDark(bool on, int frames) {
    makingDark = on;
    darkFrames = frames > 0 ? frames : 5;
    darkFrameCount = 0;
}

void VRSDPSController::DoMakeDark(const unsigned char* frame, unsigned char* dark, unsigned len) {
    if (!makingDark || !frame || !dark) return;
    ++darkFrameCount;
    const unsigned pixels = len / 2;
    uint64_t sum = 0;
    for (unsigned i = 0; i < pixels; ++i) {
        uint16_t f, d;
        std::memcpy(&f, frame + 2 * i, 2);
        std::memcpy(&d, dark + 2 * i, 2);
        // Each frame adds its share, so after the last one the buffer holds about the average. The
        // division truncates: five frames of 1003 add 200 each and end at 1000. Samples are copied
        // with memcpy because the byte buffers need not be aligned.
        uint32_t v = f / uint32_t(darkFrames) + d;
        if (v > 65535) v = 65535;
        const uint16_t out = uint16_t(v);
        std::memcpy(dark + 2 * i, &out, 2);
        sum += v;
    }
    // Recomputed with every frame; the mean of the complete dark frame is the one left after the
    // last.
    darkMean = pixels ? int32_t(sum / pixels) : 0;
    // The series ends by itself, and further frames are ignored until SetMakeDark starts another.
    if (darkFrameCount >= darkFrames) {
        darkFrameCount = 0;
        makingDark = 0;
    }
}

bool VRSDPSController::WriteDPSTableToFlash(const unsigned char* dark, unsigned len, unsigned width,
                                            unsigned height, unsigned* count, unsigned* tableBytes,
                                            VRSCamera* cam) {
    if (!dark || !count || !tableBytes || !cam || uint64_t(len) != uint64_t(width) * height * 2) return false;
    // Unless set by hand, the hot threshold is 1.7 times the mean, rounded down: a mean of 101
    // gives 171.
    if (!hotThresholdSet) hotThreshold = uint32_t(int(darkMean * 1.7));
    // No sample is below 0, so -1 marks nothing as cold.
    if (!coldThresholdSet) coldThreshold = -1;
    const uint32_t hot = hotThreshold;
    const int32_t cold = coldThreshold;
    std::vector<uint8_t> table(kTableCapacity, 0);
    uint32_t n = 0;
    const uint32_t total = BuildTable(
        table.data(), width, height,
        [&](size_t i) {
            uint16_t v;
            std::memcpy(&v, dark + 2 * i, 2);
            // Both limits are inclusive: a sample equal to either threshold counts as dead.
            return v >= hot || int32_t(v) <= cold;
        },
        n);
    *count = n;
    *tableBytes = total - 4;
    return StoreTable(table.data(), total, n, cam);
}

bool VRSDPSController::WriteDPSTableToFlashByBitmap(const unsigned char* bitmap, unsigned len, unsigned width,
                                                    unsigned height, unsigned* count, unsigned* tableBytes,
                                                    VRSCamera* cam) {
    if (!bitmap || !count || !tableBytes || !cam || uint64_t(len) != uint64_t(width) * height) return false;
    std::vector<uint8_t> table(kTableCapacity, 0);
    uint32_t n = 0;
    const uint32_t total = BuildTable(
        table.data(), width, height, [&](size_t i) { return bitmap[i] != 0; }, n);
    *count = n;
    *tableBytes = total - 4;
    return StoreTable(table.data(), total, n, cam);
}

// Writes the table, then reads it back into the same buffer, so the caller's table is overwritten.
// Success requires the stored length and the count field to match what was written.
bool VRSDPSController::StoreTable(uint8_t* table, uint32_t totalBytes, uint32_t deadCount, VRSCamera* cam) {
    // The flash writer reports into a plain byte; callers poll the atomic copy.
    uint8_t progress = 0;
    writeProgress = 0;
    const FlashResult rc = cam->FlashHpcWrite(table, totalBytes, &progress);
    writeProgress = progress;
    if (rc != FlashResult::Ok) {
        VRS_LOG(Warning, Camera, "dead-pixel table not written: %s", FlashResultName(rc));
        return false;
    }
    // Cleared so that leftovers of the written table can't pass for data read back.
    std::memset(table, 0, kTableCapacity);
    uint32_t len = kTableCapacity;
    if (!cam->FlashHpcRead(table, &len)) return false;
    return len == totalBytes && GetU32(table) == deadCount;
}

// Leaves the flash content in the cache for ReadDPSTable. A failed read is tried once more after
// 10 ms; if that fails too, the cache is dropped.
bool VRSDPSController::ReadDPSTableInfo(unsigned* count, unsigned* tableBytes, VRSCamera* cam) {
    tableCache.reset();
    if (!cam) return false;
    tableCache = std::make_unique<uint8_t[]>(kTableCapacity);  // zeroed
    uint32_t len = kTableCapacity;
    bool ok = cam->FlashHpcRead(tableCache.get(), &len);
    if (!ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The first attempt may have changed the length, so the full capacity is set again.
        len = kTableCapacity;
        ok = cam->FlashHpcRead(tableCache.get(), &len);
    }
    // A stored length below the count field is no table.
    if (!ok || len < 4) {
        tableCache.reset();
        return false;
    }
    if (count) *count = GetU32(tableCache.get());
    // The size leaves out the 4 bytes of the count field, as it does when a table is written.
    if (tableBytes) *tableBytes = len - 4;
    return true;
}

// Copies the words behind the count field from the cache and frees it, so each call needs its own
// ReadDPSTableInfo before it. The length is limited to what the cache holds after the count.
bool VRSDPSController::ReadDPSTable(unsigned char* dst, unsigned len, VRSCamera* /*cam*/) {
    if (!dst || !tableCache || len > kTableCapacity - 4) return false;
    std::memcpy(dst, tableCache.get() + 4, len);
    tableCache.reset();
    return true;
}

// Turns the words into positions counted row by row. With maxWidth 1000, the words FFFF, 2, 7, 9,
// FFFF give 2007 and 2009. Parsing ends at the count, at the last word or at the first position
// past the sensor, and keeps what it has found by then.
std::vector<uint32_t> VRSDPSController::ParseTable(const uint8_t* table, uint32_t bytes, uint32_t maxWidth,
                                                   uint32_t maxHeight, uint32_t count) {
    const auto word = [&](uint32_t index) { return uint16_t(table[2 * index] | table[2 * index + 1] << 8); };
    std::vector<uint32_t> positions;
    const uint32_t words = bytes / 2;
    const uint64_t pixels = uint64_t(maxWidth) * maxHeight;
    // The count comes from flash: the table's own words bound what it can list.
    positions.reserve(std::min(count, words));
    uint64_t row = 0;
    // A 0xFFFF mark is followed by the next row's number, any other word is a
    // column of the current row.
    for (uint32_t j = 0; j < words && positions.size() < count; ++j) {
        const uint16_t w = word(j);
        if (w == 0xFFFF) {
            // The mark that closes the last row has no row number behind it.
            if (j + 1 >= words) break;
            // Steps over the row number, which would otherwise be read as a column.
            row = word(++j);
            continue;
        }
        const uint64_t position = row * maxWidth + w;
        if (position >= pixels) break;
        positions.push_back(uint32_t(position));
    }
    // The table may hold rows in any order or twice, but the cursors of the correction need
    // strictly ascending positions.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

namespace {

// Whether a position is listed, for queries that never decrease: amortised constant.
class ListedCursor {
  public:
    ListedCursor(const uint32_t* begin, const uint32_t* end) : it_(begin), end_(end) {}
    bool operator()(uint64_t q) {
        while (it_ != end_ && *it_ < q) ++it_;
        return it_ != end_ && *it_ == q;
    }

  private:
    const uint32_t* it_;
    const uint32_t* end_;
};

}  // namespace

// Replaces each listed pixel with the mean of its unlisted neighbours above, below, left and
// right. Works in place and expects the positions in ascending order.
template <class T>
void FixDeadPixByDeadPixelPosTemplate(T* buf, uint32_t width, uint32_t height, bool isColor,
                                      const uint32_t* positions, uint32_t count, bool is16Bit,
                                      uint32_t bitDepth) {
    if (!buf || !positions || width == 0 || height == 0) return;
    const uint64_t pixels = uint64_t(width) * height;
    const uint32_t* end = positions + count;
    // Each neighbour lies at a fixed offset from the pixel, so as the pixels ascend
    // so does each kind of neighbour: one cursor per kind walks the list once, and a
    // frame costs time in proportion to its dead pixels, however large the table.
    ListedCursor listedUp(positions, end), listedDown(positions, end), listedLeft(positions, end),
        listedRight(positions, end), listedFar(positions, end);
    // Clears the low bits that the sample depth leaves unused, since an average can set them: at
    // 12 bits, 0x1238 becomes 0x1230. 8-bit data and other depths pass unchanged.
    uint32_t mask = 0xFFFFFFFFu;
    if (is16Bit) {
        if (bitDepth == 12) mask = 0xFFF0;
        if (bitDepth == 14) mask = 0xFFFC;
        if (bitDepth == 10) mask = 0xFFC0;
    }
    // On a colour sensor the nearest pixel of the same colour in the same row or column is two
    // steps away.
    const uint32_t s = isColor ? 2 : 1;
    for (const uint32_t* it = positions; it != end; ++it) {
        const uint64_t p = *it;
        if (p >= pixels) break;  // ascending: nothing further lies in this frame
        const uint32_t x = uint32_t(p % width), y = uint32_t(p / width);
        uint64_t sum = 0;
        unsigned n = 0;
        bool haveLeft = false, haveUp = false;
        T leftValue = 0, upValue = 0;
        const auto take = [&](uint64_t q) {
            sum += buf[q];
            ++n;
        };
        if (y >= s) {
            const uint64_t q = p - uint64_t(s) * width;
            if (!listedUp(q)) {
                take(q);
            } else {
                // A listed pixel above comes earlier in the list, so it has already been repaired
                // in this pass and can serve as a fallback. The same holds for the one to the
                // left.
                haveUp = true;
                upValue = buf[q];
            }
        }
        // Adding s on the left avoids height - s, which would wrap in a frame lower than s.
        if (uint64_t(y) + s < height) {
            const uint64_t q = p + uint64_t(s) * width;
            if (!listedDown(q)) take(q);
        }
        if (x >= s) {
            const uint64_t q = p - s;
            if (!listedLeft(q)) {
                take(q);
            } else {
                haveLeft = true;
                leftValue = buf[q];
            }
        }
        if (uint64_t(x) + s < width) {
            const uint64_t q = p + s;
            if (!listedRight(q)) take(q);
        }
        // With no good direct neighbour, the repaired left pixel is taken first, then the repaired
        // upper one, then an unlisted pixel twice as far to the right. If none of these exists,
        // the pixel becomes 0.
        uint32_t value = 0;
        if (n) {
            value = uint32_t(sum / n);
        } else if (haveLeft) {
            value = leftValue;
        } else if (haveUp) {
            value = upValue;
        } else if (uint64_t(x) + 2 * s < width && !listedFar(p + 2 * s)) {
            value = buf[p + 2 * s];
        }
        buf[p] = T(value & mask);
    }
}

// The template body is defined in this source file, so the two sample types used by other sources
// must be instantiated here, or they would not link.
template void FixDeadPixByDeadPixelPosTemplate<uint8_t>(uint8_t*, uint32_t, uint32_t, bool, const uint32_t*,
                                                        uint32_t, bool, uint32_t);
template void FixDeadPixByDeadPixelPosTemplate<uint16_t>(uint16_t*, uint32_t, uint32_t, bool, const uint32_t*,
                                                         uint32_t, bool, uint32_t);
