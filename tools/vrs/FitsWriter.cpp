/*
 * Turns a frame and its keys into a FITS file, with cfitsio building only the header, in a memory
 * file, while the pixel bytes are converted here. Both public entry points run encodeInPieces,
 * which hands header, pixels and padding, in that order, to a sink: encode appends them to a
 * vector, write to an output file that is committed only once every piece has gone through. The
 * cfitsio calls share one status; once it holds an error, later calls that receive it do nothing,
 * so a run of key writes needs only one check at the end.
 */
#include "FitsWriter.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace vrs::cli {

namespace {

// Owns an open cfitsio file; closing reports through the status like every other call.
class FitsHandle {
  public:
    // Covers the early exits, where an error is already being reported and a second one from
    // closing has nowhere to go.
    ~FitsHandle() {
        if (file_) {
            int ignored = 0;
            fits_close_file(file_, &ignored);
        }
    }
    // The slot a cfitsio create call fills in; from then on this object closes the file.
    fitsfile** out() { return &file_; }
    fitsfile* get() const { return file_; }
    // The pointer is cleared even if closing fails, so that the destructor does not close the same
    // file again.
    void close(int& status) {
        fits_close_file(file_, &status);
        file_ = nullptr;
    }

  private:
    fitsfile* file_ = nullptr;
};

std::string fitsError(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return text;
}

// An existing key of this name is replaced, otherwise a card is added. The cast is there because
// cfitsio takes the value as a plain void pointer for every type.
void keyString(fitsfile* f, const char* key, const std::string& value, const char* comment, int& status) {
    fits_update_key(f, TSTRING, key, const_cast<char*>(value.c_str()), comment, &status);
}

// A negative digit count asks cfitsio for general notation with up to ten significant digits, so
// 0.001 is not padded with zeros.
void keyDouble(fitsfile* f, const char* key, double value, const char* comment, int& status) {
    fits_update_key_dbl(f, key, value, -10, comment, &status);
}

void keyLong(fitsfile* f, const char* key, long value, const char* comment, int& status) {
    fits_update_key_lng(f, key, value, comment, &status);
}

// The keys written below, and the structural ones cfitsio writes.
constexpr std::string_view kOwnKeys[] = {
    "SIMPLE",   "BITPIX",   "NAXIS",    "NAXIS1",   "NAXIS2",   "NAXIS3",   "EXTEND",   "BZERO",
    "BSCALE",   "END",      "DATE",     "SWCREATE", "IMAGETYP", "EXPTIME",  "DATE-OBS", "INSTRUME",
    "XBINNING", "YBINNING", "XPIXSZ",   "YPIXSZ",   "PIXSIZE1", "PIXSIZE2", "GAIN",     "EGAIN",
    "OFFSET",   "XORGSUBF", "YORGSUBF", "CCD-TEMP", "SET-TEMP", "BAYERPAT", "XBAYROFF", "YBAYROFF",
    "ROWORDER", "FRAME",    "MJD-OBS",  "DATE-END", "CAMSER",   "READMODE", "FLIP",
};

// Picks the card type from the value's text. Where number() gives a value, 12 becomes an integer
// card while 12.0 and 1e3 become floating-point ones; with no number, the text is written as a
// string. The 9e15 limit lies just below 2^53, up to which a double holds every integer exactly,
// so the conversion to long loses nothing.
void writeUserKey(fitsfile* f, const UserKey& key, int& status) {
    const std::optional<double> number = key.number();
    const char* comment = key.comment.empty() ? nullptr : key.comment.c_str();
    if (!number) {
        keyString(f, key.name.c_str(), key.value, comment, status);
    } else if (std::fabs(*number) < 9e15 && key.value.find_first_of(".eE") == std::string::npos) {
        keyLong(f, key.name.c_str(), long(*number), comment, status);
    } else {
        keyDouble(f, key.name.c_str(), *number, comment, status);
    }
}

void writeKeys(fitsfile* f, const FitsWriter::Keys& k, int& status) {
    keyString(f, "DATE", FitsWriter::isoTimestamp(std::chrono::system_clock::now()),
              "UTC date the file was written", status);
    keyString(f, "SWCREATE", FitsWriter::software(), "software that wrote the file", status);
    keyString(f, "IMAGETYP", k.imageType, "type of image", status);
    keyString(f, "FRAME", FitsWriter::frameOf(k.imageType), "type of image", status);
    keyDouble(f, "EXPTIME", k.exposureSeconds, "exposure time [s]", status);
    keyString(f, "DATE-OBS", FitsWriter::isoTimestamp(k.start), "UTC start of the exposure", status);
    // Eight decimals of a day are about 0.9 ms, which matches the milliseconds in DATE-OBS.
    fits_update_key_fixdbl(f, "MJD-OBS", FitsWriter::modifiedJulianDate(k.start), 8,
                           "modified Julian date of the start", &status);
    // The end is computed from the start and the exposure time, not measured. The cast is needed
    // because adding a floating-point duration would give another time point type.
    const auto end = k.start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                   std::chrono::duration<double>(k.exposureSeconds));
    keyString(f, "DATE-END", FitsWriter::isoTimestamp(end), "UTC end of the exposure", status);
    keyString(f, "INSTRUME", k.instrument, "camera model", status);
    if (k.cameraSerial) keyString(f, "CAMSER", *k.cameraSerial, "camera serial number", status);
    keyLong(f, "XBINNING", k.bin, "binning factor in x", status);
    keyLong(f, "YBINNING", k.bin, "binning factor in y", status);
    // The SDK's pixel size is single precision: four decimals are all it holds.
    const double pixel = k.pixelSizeUm * k.bin;
    // Both pairs of names carry the same binned size: 3.76 um pixels at bin 2 give 7.5200 in all
    // four cards.
    fits_update_key_fixdbl(f, "XPIXSZ", pixel, 4, "binned pixel width [um]", &status);
    fits_update_key_fixdbl(f, "YPIXSZ", pixel, 4, "binned pixel height [um]", &status);
    fits_update_key_fixdbl(f, "PIXSIZE1", pixel, 4, "binned pixel width [um]", &status);
    fits_update_key_fixdbl(f, "PIXSIZE2", pixel, 4, "binned pixel height [um]", &status);
    // An empty optional leaves its card out, so a reader can tell an unknown value from a real
    // zero.
    if (k.gain) keyLong(f, "GAIN", *k.gain, "sensor gain [0.1 dB]", status);
    if (k.electronsPerAdu)
        fits_update_key_fixdbl(f, "EGAIN", *k.electronsPerAdu, 6, "electrons per ADU at this gain", &status);
    if (k.offset) keyLong(f, "OFFSET", *k.offset, "sensor black level offset", status);
    keyLong(f, "XORGSUBF", k.startX, "subframe x origin [binned pixels]", status);
    keyLong(f, "YORGSUBF", k.startY, "subframe y origin [binned pixels]", status);
    if (k.sensorTemperature)
        keyDouble(f, "CCD-TEMP", *k.sensorTemperature, "sensor temperature at the start [C]", status);
    if (k.setTemperature) keyDouble(f, "SET-TEMP", *k.setTemperature, "cooler set point [C]", status);
    if (k.bayerPattern) {
        keyString(f, "BAYERPAT", *k.bayerPattern, "colour filter layout of the top-left cell", status);
        // The pattern is that of the image's own first pixel, not of the sensor's.
        keyLong(f, "XBAYROFF", 0, "x offset of the colour filter pattern", status);
        keyLong(f, "YBAYROFF", 0, "y offset of the colour filter pattern", status);
    }
    if (k.readMode) keyString(f, "READMODE", *k.readMode, "sensor readout mode", status);
    if (k.flip) keyString(f, "FLIP", *k.flip, "flip applied by the camera", status);
    keyString(f, "ROWORDER", "TOP-DOWN", "first row is the top of the image", status);
    // User keys come last and replace by name, so one that shares a name with a card above would
    // overwrite it. writesItself lets a caller refuse such names beforehand.
    for (const UserKey& key : k.userKeys) writeUserKey(f, key, status);
}

// FITS stores everything in blocks of 2880 bytes.
constexpr size_t kBlock = 2880;

// The image's structure as cfitsio writes it: 8-bit data as BITPIX 8, 16-bit as
// BITPIX 16 with BZERO 32768, RGB24 as a cube of three planes.
void createImage(fitsfile* f, const Frame& frame, int& status) {
    // Width comes first because the first FITS axis varies fastest. The third entry is read only
    // for RGB24; the other cases pass two axes.
    long axes[3] = {frame.width, frame.height, 3};
    switch (frame.format) {
        case VRS_RAW16:
            fits_create_img(f, USHORT_IMG, 2, axes, &status);  // sets BZERO 32768
            break;
        case VRS_RGB24:
            fits_create_img(f, BYTE_IMG, 3, axes, &status);
            break;
        // Any other format is taken as one byte per pixel, as the matching default in
        // encodeInPieces does.
        default:
            fits_create_img(f, BYTE_IMG, 2, axes, &status);
            break;
    }
}

// The header unit: the cards cfitsio made, END among them, padded with blanks.
bool encodeHeader(const Frame& frame, const FitsWriter::Keys& keys, std::string& header, std::string& error) {
    // cfitsio keeps the addresses of these two variables and updates them as the memory file
    // grows, so they must outlive the open file.
    void* memory = nullptr;
    size_t capacity = 0;
    const auto release = [](void** m) { std::free(*m); };
    // Holds the address of the variable, not of the buffer: realloc may move the buffer, and what
    // must be freed is where it ends up.
    std::unique_ptr<void*, decltype(release)> owner(&memory, release);
    int status = 0;
    FitsHandle fits;  // closed before `owner` frees what it wrote into
    fits_create_memfile(fits.out(), &memory, &capacity, kBlock, std::realloc, &status);
    if (!status) createImage(fits.get(), frame, status);
    if (!status) writeKeys(fits.get(), keys, status);
    char* cards = nullptr;
    int count = 0;
    if (!status) fits_hdr2str(fits.get(), 0, nullptr, 0, &cards, &count, &status);
    if (cards) {
        // Copied before the axes are removed below, so the header handed out keeps the real
        // dimensions. The text was allocated by cfitsio and goes back through its own free call.
        header.assign(cards);
        int ignored = 0;
        fits_free_memory(cards, &ignored);
    }
    // The data unit is written here, not by cfitsio: with the axes taken out of the
    // header, closing the memory file adds no data blocks of its own.
    if (!status) {
        int axes = 0;
        fits_read_key(fits.get(), TINT, "NAXIS", &axes, nullptr, &status);
        for (int k = axes; k >= 1 && !status; --k)
            fits_delete_key(fits.get(), ("NAXIS" + std::to_string(k)).c_str(), &status);
        fits_modify_key_lng(fits.get(), "NAXIS", 0, nullptr, &status);
    }
    // Closed explicitly so that a failure to close also reaches the status; after an earlier error
    // the destructor does the closing.
    if (!status) fits.close(status);
    if (status) {
        error = fitsError(status);
        return false;
    }
    // Rounds up to whole blocks. A card is 80 bytes, so 30 cards (2400 bytes) grow to 2880, 36
    // cards stay at 2880, and 37 cards (2960 bytes) grow to 5760.
    header.resize((header.size() + kBlock - 1) / kBlock * kBlock, ' ');
    return true;
}

// Hands the file to `put` piece by piece: the header, then the data unit converted
// a band of rows at a time, so a frame is never copied whole.
bool encodeInPieces(const Frame& frame, const FitsWriter::Keys& keys, std::string& error,
                    const std::function<bool(const uint8_t*, size_t)>& put) {
    // The conversions below index the data without further checks and rely on this test. The sizes
    // are tested first, since a negative one would turn huge as a size_t.
    if (frame.width < 1 || frame.height < 1 || frame.data.size() < frame.byteCount()) {
        error = "no image data";
        return false;
    }
    std::string header;
    if (!encodeHeader(frame, keys, header, error)) return false;
    if (!put(reinterpret_cast<const uint8_t*>(header.data()), header.size())) return false;

    const size_t pixels = size_t(frame.width) * size_t(frame.height);
    // Must stay even, so that no 16-bit pixel is split between two pieces, and no smaller than a
    // block, because the padding at the end reuses the buffer.
    constexpr size_t kPiece = size_t{1} << 20;
    std::vector<uint8_t> piece(kPiece);
    size_t written = 0;
    // Counts and offsets are in output bytes; each fill works out which input bytes they stand
    // for. An output of 2,500,000 bytes goes out as two pieces of 1,048,576 and one of 402,848. A
    // refused piece stops the loop at once.
    const auto emit = [&](size_t count, const auto& fill) {
        for (size_t done = 0; done < count;) {
            const size_t n = std::min(kPiece, count - done);
            fill(piece.data(), done, n);
            if (!put(piece.data(), n)) return false;
            done += n;
        }
        written += count;
        return true;
    };
    const uint8_t* in = frame.data.data();
    bool ok = true;
    switch (frame.format) {
        case VRS_RAW16:
            // BITPIX 16 with BZERO 32768: big-endian value - 32768, the top bit flipped.
            ok = emit(pixels * 2, [&](uint8_t* out, size_t from, size_t n) {
                for (size_t i = 0; i < n; i += 2) {
                    uint16_t v;
                    // Copied rather than read through a uint16_t pointer, which the byte buffer's
                    // type does not allow.
                    std::memcpy(&v, in + from + i, 2);
                    // 0x1234 (4660) is stored as 0x92 0x34, which is -28108, or 4660 - 32768. A
                    // black pixel of 0 becomes 0x80 0x00, which is -32768.
                    out[i] = uint8_t((v >> 8) ^ 0x80);
                    out[i + 1] = uint8_t(v);
                }
            });
            break;
        case VRS_RGB24:
            // Planes R, G, B from the B, G, R triplets.
            for (int plane = 0; plane < 3 && ok; ++plane)
                ok = emit(pixels, [&, channel = 2 - plane](uint8_t* out, size_t from, size_t n) {
                    // One output byte stands for one pixel, so the offset counts pixels here. For
                    // the red plane the channel is 2, and pixel 5 comes from input byte 17.
                    for (size_t i = 0; i < n; ++i) out[i] = in[(from + i) * 3 + size_t(channel)];
                });
            break;
        default:
            ok = emit(pixels, [&](uint8_t* out, size_t from, size_t n) { std::memcpy(out, in + from, n); });
            break;
    }
    if (!ok) return false;
    // The data unit ends with zeros up to a whole block.
    const size_t pad = (kBlock - written % kBlock) % kBlock;
    // The padding is at most 2879 bytes, so it fits the buffer. Data of 1000 bytes gets 1880
    // zeros; data that fills its blocks gets none, and the sink is called with size 0.
    std::fill(piece.begin(), piece.begin() + pad, uint8_t{0});
    return put(piece.data(), pad);
}

}  // namespace

bool FitsWriter::encode(const Frame& frame, const Keys& keys, std::vector<uint8_t>& bytes,
                        std::string& error) {
    // This sink never refuses a piece, so a false result comes from before the header was handed
    // over, and then the vector is empty.
    bytes.clear();
    return encodeInPieces(frame, keys, error, [&](const uint8_t* data, size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
}

bool FitsWriter::write(const std::string& path, const Frame& frame, const Keys& keys, std::string& error,
                       OutputFile::Replace replace) {
    OutputFile file(path, replace);
    bool encoded = false, opened = false;
    const bool ok = encodeInPieces(frame, keys, error, [&](const uint8_t* data, size_t size) {
        encoded = true;
        // The file is opened at the first piece, when the frame has been checked and the header
        // built, so an encoding error comes before any attempt to open it.
        if (!opened && !(opened = file.open(error))) return false;
        return file.append(data, size, error);
    });
    // If no piece ever arrived, the error comes from the encoding and does not name the file, so
    // the path is added. Errors from opening or appending are passed on as they are.
    if (!ok && !encoded) error = "cannot write " + path + ": " + error;
    return ok && file.commit(error);
}

bool FitsWriter::writesItself(std::string_view name) {
    // The match is exact, including case.
    return std::find(std::begin(kOwnKeys), std::end(kOwnKeys), name) != std::end(kOwnKeys);
}

std::optional<std::string> FitsWriter::imageTypeOf(const std::string& frameKind) {
    if (frameKind == "light") return "Light Frame";
    if (frameKind == "dark") return "Dark Frame";
    if (frameKind == "flat") return "Flat Field";
    if (frameKind == "bias") return "Bias Frame";
    return std::nullopt;
}

std::string FitsWriter::frameOf(const std::string& imageType) {
    if (imageType == "Flat Field") return "Flat";
    // Without a space find gives npos, and substr then returns the whole text.
    const size_t space = imageType.find(' ');
    return imageType.substr(0, space);
}

double FitsWriter::modifiedJulianDate(std::chrono::system_clock::time_point t) {
    constexpr double kUnixEpochMjd = 40587.0;  // 1970-01-01
    // The clock counts 86400 seconds to a day, so noon on 1970-01-01 is 43200 s and gives 40587.5.
    const double seconds = std::chrono::duration<double>(t.time_since_epoch()).count();
    return kUnixEpochMjd + seconds / 86400.0;
}

std::string FitsWriter::software() {
    return std::string("vrs ") + VRS_VERSION;
}

std::string FitsWriter::isoTimestamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Floor, so that times before 1970 keep their date.
    const time_t seconds = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    // Flooring keeps this within 0 to 999. For -1 ms the seconds are -1 and the rest is 999, which
    // prints as 1969-12-31T23:59:59.999.
    const int millis = int(ms - int64_t(seconds) * 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

}  // namespace vrs::cli
