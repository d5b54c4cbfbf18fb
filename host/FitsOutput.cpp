/*
 * Turns a frame in memory into a FITS file: the image first, then the host's header keys, then
 * those of the driver. One CFITSIO status runs through all the calls; once it is non-zero, later
 * writing calls do nothing. The steps can therefore run on unchecked, with a single test after
 * closing.
 */
#include "FitsOutput.h"

#include <fitsio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "HostString.h"

namespace {

// Closes the file if an exception, such as a failed allocation, leaves `writeFits` early. The
// normal path releases the pointer first, so the file is not closed twice.
struct FitsCloser {
    void operator()(fitsfile* f) const {
        int ignored = 0;
        fits_close_file(f, &ignored);
    }
};

}  // namespace

FitsError writeFits(const std::string& path, const ExposedFrame& frame, const FitsHeader& header,
                    AddFITSKeyInterface* keys, std::string& why) {
    int status = 0;
    fitsfile* raw = nullptr;
    // The leading "!" tells CFITSIO to overwrite an existing file of that name.
    fits_create_file(&raw, ("!" + path).c_str(), &status);
    if (status) {
        char text[FLEN_STATUS] = {};
        fits_get_errstatus(status, text);
        why = text;
        return FitsError::Create;
    }
    std::unique_ptr<fitsfile, FitsCloser> f(raw);
    const bool wide = frame.bytesPerPixel == 2;
    // FITS puts the fastest-varying axis first, hence width before height.
    long axes[2] = {frame.width, frame.height};
    fits_create_img(f.get(), wide ? USHORT_IMG : BYTE_IMG, 2, axes, &status);

    // Packed rows, whatever the host's pitch was.
    const size_t rowBytes = size_t(frame.width) * size_t(frame.bytesPerPixel);
    // For width 100, two bytes per pixel and pitch 210, `rowBytes` is 200: row 1 is read from byte
    // 210 and lands at byte 200.
    std::vector<uint8_t> packed(rowBytes * size_t(frame.height));
    for (int r = 0; r < frame.height; ++r)
        std::copy_n(frame.memory.data() + size_t(r) * size_t(frame.pitch), rowBytes,
                    packed.data() + size_t(r) * rowBytes);
    const long count = long(frame.width) * long(frame.height);
    // CFITSIO counts pixels from 1, so 1 is the start of the image.
    fits_write_img(f.get(), wide ? TUSHORT : TBYTE, 1, count, packed.data(), &status);

    double exposure = header.exposure;
    int bin = header.bin, x = frame.x, y = frame.y;
    // `fits_update_key` takes the value by address, which is why the header values were copied to
    // locals.
    fits_update_key(f.get(), TDOUBLE, "EXPTIME", &exposure, "exposure length in seconds", &status);
    fits_update_key(f.get(), TINT, "XBINNING", &bin, nullptr, &status);
    fits_update_key(f.get(), TINT, "YBINNING", &bin, nullptr, &status);
    fits_update_key(f.get(), TINT, "XORGSUBF", &x, "subframe origin in binned pixels", &status);
    fits_update_key(f.get(), TINT, "YORGSUBF", &y, nullptr, &status);
    if (!header.instrument.empty())
        fits_update_key(f.get(), TSTRING, "INSTRUME", const_cast<char*>(header.instrument.c_str()), nullptr,
                        &status);

    // These keys come last and replace an earlier key of the same name, so a driver can override
    // the host's values.
    if (keys) {
        int n = 0;
        keys->countOfIntegerFields(n);
        for (int i = 0; i < n; ++i) {
            HostString key, comment;
            int value = 0;
            keys->valueForIntegerField(i, key, comment, value);
            // An entry the driver left without a name is skipped and the rest still follow.
            if (key.str().empty()) continue;
            fits_update_key(f.get(), TINT, key.str().c_str(), &value,
                            comment.str().empty() ? nullptr : comment.str().c_str(), &status);
        }
        keys->countOfDoubleFields(n);
        for (int i = 0; i < n; ++i) {
            HostString key, comment;
            double value = 0;
            keys->valueForDoubleField(i, key, comment, value);
            if (key.str().empty()) continue;
            fits_update_key(f.get(), TDOUBLE, key.str().c_str(), &value,
                            comment.str().empty() ? nullptr : comment.str().c_str(), &status);
        }
        keys->countOfStringFields(n);
        for (int i = 0; i < n; ++i) {
            HostString key, comment, value;
            keys->valueForStringField(i, key, comment, value);
            if (key.str().empty()) continue;
            // CFITSIO wants a non-const pointer even for a text it only reads.
            fits_update_key(f.get(), TSTRING, key.str().c_str(), const_cast<char*>(value.str().c_str()),
                            comment.str().empty() ? nullptr : comment.str().c_str(), &status);
        }
    }
    // Closing flushes the file: its failure is a failed write too.
    fits_close_file(f.release(), &status);
    // Covers everything since the file was created; the message belongs to the first failure, as
    // later calls keep the status.
    if (status) {
        char text[FLEN_STATUS] = {};
        fits_get_errstatus(status, text);
        why = text;
        return FitsError::Write;
    }
    return FitsError::None;
}
