/*
 * Writes a SER file in the order open(), add() for each frame, finish(). The header goes out first
 * with a frame count of zero to hold its place, and finish() overwrites it once the count is
 * known. Timestamps collect in memory meanwhile, since they follow the last frame in the file.
 */
#include "SerWriter.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>

namespace vrs::cli {

namespace {

constexpr int64_t kUnixEpochTicks = 621355968000000000LL;  // 1970-01-01 in ticks since 0001-01-01

// Shifting gives the same bytes on any host: 0x0102 in two bytes becomes 02 01. The caller must
// have sized `out` to hold them.
void putLe(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Longer text is cut at `size` bytes; shorter text leaves the rest of the field as it was, zero in
// a new header.
void putText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t size) {
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), size));
}

}  // namespace

// file_ is declared before path_, so it copies `path` before the move empties it.
SerWriter::SerWriter(std::string path, OutputFile::Replace replace)
    : file_(path, replace), path_(std::move(path)) {}

bool SerWriter::check(const std::string& path, OutputFile::Replace replace, std::string& error) {
    if (!OutputFile::check(path, replace, error)) return false;
    struct stat st {};
    // A failing stat passes, as a new name has nothing there yet.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot record SER video to " + path + ": it needs a regular file, which it can seek";
        return false;
    }
    return true;
}

int32_t SerWriter::colourId(_VRSImageFormat format, _VRSBayerPattern bayer) {
    if (format == VRS_RGB24) return 101;  // BGR, as the SDK delivers it
    if (format == VRS_MONO8) return 0;
    switch (bayer) {
        case VRS_BAYER_RG:
            return 8;
        case VRS_BAYER_GR:
            return 9;
        case VRS_BAYER_GB:
            return 10;
        case VRS_BAYER_BG:
            return 11;
        default:
            return 0;
    }
}

int64_t SerWriter::ticks(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Counted in whole microseconds of ten ticks each, so one second past the Unix epoch adds
    // 10,000,000.
    return kUnixEpochTicks + duration_cast<microseconds>(t.time_since_epoch()).count() * 10;
}

std::vector<uint8_t> SerWriter::header(int32_t frameCount) const {
    std::vector<uint8_t> h(kHeaderSize, 0);
    putText(h, 0, "LUCAM-RECORDER", 14);
    putLe(h, 14, 0, 4);  // LuID
    putLe(h, 18, uint32_t(colourId(format_.format, format_.bayer)), 4);
    // 1: 16-bit samples are little-endian, as written below.
    putLe(h, 22, 1, 4);
    putLe(h, 26, uint32_t(format_.width), 4);
    putLe(h, 30, uint32_t(format_.height), 4);
    // Bits per sample rather than per pixel, so RGB24 also gives 8.
    putLe(h, 34, format_.format == VRS_RAW16 ? 16 : 8, 4);
    putLe(h, 38, uint32_t(frameCount), 4);
    putText(h, 42, format_.observer, 40);
    putText(h, 82, format_.instrument, 40);
    putText(h, 122, format_.telescope, 40);
    const time_t seconds = std::chrono::system_clock::to_time_t(format_.start);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int64_t utc = ticks(format_.start);
    // Local time is UTC plus the zone's offset in seconds: two hours east adds 7,200 x 10,000,000
    // ticks.
    putLe(h, 162, uint64_t(utc + int64_t(local.tm_gmtoff) * 10000000LL), 8);
    putLe(h, 170, uint64_t(utc), 8);
    return h;
}

bool SerWriter::open(const Format& format, std::string& error) {
    format_ = format;
    // Widening before multiplying keeps the product out of int range limits.
    frameBytes_ = size_t(format.width) * size_t(format.height) * Frame::bytesPerPixel(format.format);
    if (!file_.open(error)) return false;
    if (!file_.seekable()) {
        error = "cannot record SER video to " + path_ + ": it needs a regular file, which it can seek";
        return false;
    }
    const std::vector<uint8_t> h = header(0);
    return file_.append(h.data(), h.size(), error);
}

bool SerWriter::add(const uint8_t* frame, std::chrono::system_clock::time_point t, std::string& error) {
    const uint8_t* bytes = frame;
    if (format_.format == VRS_RAW16) {
        // Host order from the SDK; little-endian in the file.
        scratch_.resize(frameBytes_);
        for (size_t i = 0; i + 1 < frameBytes_; i += 2) {
            uint16_t v;
            // Copied rather than read through a uint16_t pointer, since `frame` need not be
            // aligned; 0x1234 is then stored as 34 12.
            std::memcpy(&v, frame + i, 2);
            scratch_[i] = uint8_t(v);
            scratch_[i + 1] = uint8_t(v >> 8);
        }
        bytes = scratch_.data();
    }
    if (!file_.append(bytes, frameBytes_, error)) return false;
    // Recorded only after the frame is written, so the count in the header matches the complete
    // frames.
    timestamps_.push_back(ticks(t));
    return true;
}

bool SerWriter::finish(std::string& error) {
    std::vector<uint8_t> trailer(timestamps_.size() * 8);
    for (size_t i = 0; i < timestamps_.size(); ++i) putLe(trailer, i * 8, uint64_t(timestamps_[i]), 8);
    if (!file_.append(trailer.data(), trailer.size(), error)) return false;
    const std::vector<uint8_t> h = header(int32_t(timestamps_.size()));
    if (!file_.writeAt(0, h.data(), h.size(), error)) return false;
    // Committing comes last, so an error in the trailer or header leaves nothing under the final
    // name.
    return file_.commit(error);
}

}  // namespace vrs::cli
