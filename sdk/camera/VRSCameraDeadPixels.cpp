// Dead-pixel suppression on the camera: the table from flash, its translation to
// the current region and bin, the correction of frames, and the dark frame.
#include <cstring>

#include "VRSCamera.h"

namespace {

// Words are stored low byte first and put together byte by byte, so the result depends neither on
// the host's byte order nor on the buffer's alignment. The index counts words, not bytes, and the
// caller must make sure that byte 2 * index + 1 exists.
uint16_t GetWord(const uint8_t* table, uint32_t index) {
    return uint16_t(table[2 * index] | table[2 * index + 1] << 8);
}

// Crops the map (top-left) to d x (multiple of 4) by d x (even) and bins it by d.
// The 8-bit sums saturate, so a binned pixel is dead when any of its sources is.
void BinMap(std::vector<uint8_t>& map, uint32_t& w, uint32_t& h, unsigned d, bool isColor,
            VRSImgProcess& process) {
    if (d <= 1) return;
    // With w = 1000 and d = 3 the binned width is 333 rounded down to 332, so 996 source columns
    // are kept and 4 are dropped on the right.
    const uint32_t bw = w / d / 4 * 4, bh = h / d / 2 * 2;
    const uint32_t cw = bw * d, ch = bh * d;
    // Closes the rows up in place. Source and target overlap, which calls for memmove, and going
    // upwards keeps a row from being overwritten before it has been moved. Row 0 is already in
    // place.
    if (cw != w)
        for (uint32_t r = 1; r < ch; ++r) std::memmove(&map[size_t(r) * cw], &map[size_t(r) * w], cw);
    if (bw && bh) process.MakeImageBin(map.data(), int(bw), int(bh), int(d), false, isColor);
    map.resize(size_t(bw) * bh);
    w = bw;
    h = bh;
}

// Moves the content by dy rows and dx columns towards the top-left (negative:
// towards the bottom-right); what moves in is 0.
void ShiftMap(std::vector<uint8_t>& map, uint32_t w, uint32_t h, int dy, int dx) {
    if (dy == 0 && dx == 0) return;
    std::vector<uint8_t> out(map.size(), 0);
    for (int64_t r = 0; r < int64_t(h); ++r) {
        // With dy = 2, row 0 takes the content of row 2, and the last two rows find no source and
        // stay 0.
        const int64_t sr = r + dy;
        if (sr < 0 || sr >= int64_t(h)) continue;
        for (int64_t c = 0; c < int64_t(w); ++c) {
            const int64_t sc = c + dx;
            if (sc >= 0 && sc < int64_t(w)) out[size_t(r) * w + size_t(c)] = map[size_t(sr) * w + size_t(sc)];
        }
    }
    map.swap(out);
}

}  // namespace

// Switching on reads the flash again each time, and a failed read leaves the correction off.
// Switching off only clears the flag and keeps the loaded table.
bool VRSCamera::SetDPSEnable(bool on) {
    if (!on) {
        dpsEnabled = 0;
        return true;
    }
    if (!ReadDPSTableFromFlash()) {
        dpsEnabled = 0;
        return false;
    }
    ResetDeadPixPos();
    // Set last, so that frames are corrected only once the positions have been translated.
    dpsEnabled = 1;
    return true;
}

// Reading and parsing happen on local data, and the members are replaced together under the lock
// at the end. Any failure before that leaves the previous table in place.
bool VRSCamera::ReadDPSTableFromFlash() {
    unsigned count = 0, bytes = 0;
    // Has to come before ReadDPSTable: it fills the cache which that call copies from and then
    // frees.
    if (!dpsController->ReadDPSTableInfo(&count, &bytes, this)) return false;
    auto raw = std::make_unique<uint8_t[]>(bytes);
    if (!dpsController->ReadDPSTable(raw.get(), bytes, this)) return false;
    // A table must open with a row mark; without one the columns that follow would belong to no
    // row.
    if (bytes < 2 || GetWord(raw.get(), 0) != 0xFFFF) return false;
    auto positions = std::make_shared<const std::vector<uint32_t>>(
        VRSDPSController::ParseTable(raw.get(), bytes, maxWidth, maxHeight, count));
    // This first region lists the whole unbinned sensor, so it fits only full-size frames until
    // ResetDeadPixPos replaces it.
    auto region = std::make_shared<DeadPixelRegion>();
    region->width = maxWidth;
    region->height = maxHeight;
    region->positions = *positions;

    VRSLock lock(dpsMutex);
    dpsRawTable = std::move(raw);
    dpsTableBytes = int32_t(bytes);
    dpsCount = int32_t(count);
    dpsPositions = std::move(positions);
    dpsRegion = std::move(region);
    return true;
}

void VRSCamera::ResetDeadPixPos() {
    // Held for the whole translation, so translations run one after another and the last to
    // publish is also the last to have read the geometry. dpsMutex is held only to copy or swap
    // pointers, so frames don't wait for the map work.
    VRSLock translating(dpsTranslateMutex);
    std::shared_ptr<const std::vector<uint32_t>> table;
    {
        VRSLock lock(dpsMutex);
        table = dpsPositions;
    }
    if (!table) return;
    const std::vector<uint32_t>& all = *table;
    auto region = std::make_shared<DeadPixelRegion>();
    // Without FPGA binning the software factor is still to be applied to the frame, which
    // therefore arrives larger than the image: imgWidth 960 with softBin 2 means a frame 1920
    // wide.
    const uint32_t s = hasFpgaBin ? 1 : softBin.load();
    const uint32_t fw = imgWidth * s, fh = imgHeight * s;
    region->width = fw;
    region->height = fh;
    std::vector<uint32_t>& roi = region->positions;
    if (fw == maxWidth && fh == maxHeight) {
        roi = all;
    } else {
        // How the map of the sensor becomes the map of the frame the camera sends.
        const unsigned b = bin, f = hardBin, soft = softBin;
        bool shifted = false;
        // For bin 4 made of hardBin 2 and softBin 2, with FPGA binning: a sensor with a bin shift
        // needs 2, the shift, then 2 again, while one without takes 4 in one go. Without FPGA
        // binning only the hardware 2 is applied here, and the rest is accounted for by s.
        unsigned firstBin = 1, secondBin = 1;
        if (b != 1 && hardBinOn) {
            if (hasHwBinShift) {
                shifted = f != 1;
                firstBin = f;
                secondBin = hasFpgaBin && soft != 1 ? soft : 1;
            } else {
                firstBin = hasFpgaBin ? b : f;
            }
        } else if (b != 1) {
            firstBin = hasFpgaBin ? b : 1;
        }
        const uint32_t x0 = hwStartX, y0 = hwStartY;
        if (!shifted && firstBin == 1 && secondBin == 1) {
            // Unbinned: the positions inside the window, without a map.
            if (uint64_t(x0) + fw <= maxWidth && uint64_t(y0) + fh <= maxHeight)
                for (const uint32_t p : all) {
                    // Positions count row by row over the full sensor. With maxWidth 1000,
                    // position 2005 is x = 5, y = 2; a window 100 wide starting at (4, 2) stores
                    // it as 1. Each start is compared before it is subtracted, as the unsigned
                    // difference would wrap. Ascending input gives ascending output, which the
                    // correction needs.
                    const uint32_t x = p % maxWidth, y = p / maxWidth;
                    if (x >= x0 && x - x0 < fw && y >= y0 && y - y0 < fh)
                        roi.push_back((y - y0) * fw + (x - x0));
                }
        } else {
            uint32_t w = maxWidth, h = maxHeight;
            std::vector<uint8_t> map(size_t(w) * h, 0);
            // 255 is the 8-bit maximum, so one dead source is enough to saturate a binned sum.
            // ParseTable has already limited the positions to the size of this map.
            for (const uint32_t p : all) map[p] = 255;
            BinMap(map, w, h, firstBin, isColor, *imgProcess);
            // The shift comes between the two binning steps, so it counts in pixels already binned
            // by f. The shift tables start at factor 1, hence f - 1.
            if (shifted) ShiftMap(map, w, h, hwBinShiftY[f - 1], hwBinShiftX[f - 1]);
            BinMap(map, w, h, secondBin, isColor, *imgProcess);
            // BinMap has updated w and h, so the window is checked against the binned map. If it
            // doesn't fit, the list stays empty and FixDeadPixels leaves the frame alone.
            if (uint64_t(x0) + fw <= w && uint64_t(y0) + fh <= h) {
                for (uint32_t r = 0; r < fh; ++r) {
                    const uint8_t* row = &map[size_t(y0 + r) * w + x0];
                    for (uint32_t c = 0; c < fw; ++c)
                        if (row[c]) roi.push_back(r * fw + c);
                }
            }
        }
    }
    VRSLock lock(dpsMutex);
    // A table dropped or read anew meanwhile is not brought back by an old translation.
    if (dpsPositions == table) dpsRegion = std::move(region);
}

void VRSCamera::FixDeadPixels(unsigned char* frame, uint32_t width, uint32_t height, bool wide) {
    if (!dpsEnabled || !frame) return;
    std::shared_ptr<const DeadPixelRegion> region;
    {
        VRSLock lock(dpsMutex);
        // The copied pointer keeps this list alive while the correction runs without the lock,
        // even if a new region is published meanwhile.
        region = dpsRegion;
    }
    // Positions made for another frame size (a geometry change racing this frame)
    // would land on the wrong pixels or past the frame.
    if (!region || region->positions.empty() || region->width != width || region->height != height) return;
    const uint32_t* positions = region->positions.data();
    const auto count = uint32_t(region->positions.size());
    if (wide)
        FixDeadPixByDeadPixelPosTemplate(reinterpret_cast<uint16_t*>(frame), width, height, isColor,
                                         positions, count, true, bitDepth);
    else
        FixDeadPixByDeadPixelPosTemplate(frame, width, height, isColor, positions, count, false, bitDepth);
}

// Returns the number of frames actually in force, which is 5 when the request is zero or negative.
int VRSCamera::SetMakeDark(bool on, int frames) {
    dpsController->SetMakeDark(on, frames);
    return dpsController->darkFrames;
}

bool VRSCamera::IsMakingDark() {
    return dpsController->IsMakingDark();
}

// Builds the table from the accumulated dark frame, which holds two bytes for each pixel of the
// full sensor, whatever the current region or bin. Refused while an exposure is working.
bool VRSCamera::DoMakeDPS(unsigned* count, unsigned* tableBytes) {
    if (!darkBuffer || exposureState == ExposureState::Working) return false;
    return dpsController->WriteDPSTableToFlash(reinterpret_cast<const unsigned char*>(darkBuffer.get()),
                                               maxWidth * maxHeight * 2, maxWidth, maxHeight, count,
                                               tableBytes, this);
}

bool VRSCamera::DoMakeDPSByBitmap(unsigned char* bitmap, unsigned len, unsigned width, unsigned height,
                                  unsigned* count, unsigned* tableBytes) {
    if (!bitmap || exposureState == ExposureState::Working) return false;
    return dpsController->WriteDPSTableToFlashByBitmap(bitmap, len, width, height, count, tableBytes, this);
}

// Uses the sensor positions, not the translated region, so the caller's buffer needs exactly one
// byte per sensor pixel: 1 for a listed pixel, 0 otherwise.
bool VRSCamera::ReadDPSTableToImg(unsigned char* dst, int len) {
    std::shared_ptr<const std::vector<uint32_t>> table;
    {
        VRSLock lock(dpsMutex);
        table = dpsPositions;
    }
    if (!dst || !table || len < 0 || uint64_t(len) != uint64_t(maxWidth) * maxHeight) return false;
    std::memset(dst, 0, size_t(len));
    for (const uint32_t p : *table) dst[p] = 1;
    return true;
}

bool VRSCamera::ReadDarkBuffer(unsigned char* dst, int len) {
    if (!dst || !darkBuffer || len < 0 || uint64_t(len) != uint64_t(maxWidth) * maxHeight * 2) return false;
    std::memcpy(dst, darkBuffer.get(), size_t(len));
    return true;
}

bool VRSCamera::SetDPSHotPixThreshold(const unsigned& value, const bool& manual) {
    dpsController->SetHotThreshold(value, manual);
    return true;
}

bool VRSCamera::SetDPSColdPixThreshold(const unsigned& value, const bool& manual) {
    // The controller compares the cold threshold as a signed number, because its default of -1
    // must lie below every sample.
    dpsController->SetColdThreshold(int(value), manual);
    return true;
}

uint8_t VRSCamera::GetWriteDPSProgress() {
    return dpsController->writeProgress;
}
