// Helpers of the vrs tests: a scratch folder, reading back FITS and PNG files, and
// fitsverify's report on a file.
#pragma once

#include <fitsio.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vrs::cli::test {

// A new folder for one test, deleted with all its contents when the object goes out of scope. It
// cannot be copied, since two owners would both delete the same folder.
class ScratchDir {
  public:
    ScratchDir() {
        // mkdtemp replaces the six X's in place with a unique ending, so it needs a writable
        // string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "vrs-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        // The overload taking an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets a test compare the names with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::filesystem::path path_;
};

// A FITS file opened for reading; every accessor leaves `status` set on failure.
class FitsFile {
  public:
    explicit FitsFile(const std::string& path) { fits_open_file(&f_, path.c_str(), READONLY, &status_); }
    ~FitsFile() {
        // Closing gets a status of its own, and a file that never opened has a null handle and is
        // skipped.
        int ignored = 0;
        if (f_) fits_close_file(f_, &ignored);
    }
    FitsFile(const FitsFile&) = delete;
    FitsFile& operator=(const FitsFile&) = delete;

    bool ok() const { return status_ == 0; }
    int status() const { return status_; }

    int bitpix() {
        int b = 0;
        fits_get_img_type(f_, &b, &status_);
        return b;
    }
    std::vector<long> axes() {
        int n = 0;
        fits_get_img_dim(f_, &n, &status_);
        // If the dimension call fails, n stays 0 and the result is empty. Otherwise the axes come
        // in FITS order, width before height.
        std::vector<long> a(size_t(n > 0 ? n : 0));
        if (n > 0) fits_get_img_size(f_, n, a.data(), &status_);
        return a;
    }
    std::optional<std::string> text(const char* key) {
        char value[FLEN_VALUE] = {};
        // The key readers use a local status, so an absent key gives nullopt and leaves ok()
        // unchanged. An error put into status_ would make the cfitsio calls after it return
        // without doing their work.
        int s = 0;
        fits_read_key(f_, TSTRING, key, value, nullptr, &s);
        if (s) return std::nullopt;
        return std::string(value);
    }
    std::optional<std::string> comment(const char* key) {
        char value[FLEN_VALUE] = {}, comment[FLEN_COMMENT] = {};
        int s = 0;
        // The value comes back as raw header text, quotes included, and is dropped; only the
        // comment is wanted.
        fits_read_keyword(f_, key, value, comment, &s);
        if (s) return std::nullopt;
        return std::string(comment);
    }
    std::optional<double> number(const char* key) {
        double value = 0;
        int s = 0;
        fits_read_key(f_, TDOUBLE, key, &value, nullptr, &s);
        if (s) return std::nullopt;
        return value;
    }
    // All pixels in file order, scaled by BZERO/BSCALE as cfitsio applies them.
    std::vector<long> pixels(long count) {
        // The vector starts as zeros, so after a failed read the caller may hold zeros and has to
        // ask ok() to tell.
        std::vector<long> px(static_cast<size_t>(count));
        int anyNull = 0;
        fits_read_img(f_, TLONG, 1, count, nullptr, px.data(), &anyNull, &status_);
        return px;
    }

  private:
    fitsfile* f_ = nullptr;
    int status_ = 0;
};

// The result of readPng. When ok is false, the other fields may be unset or only partly filled.
struct Png {
    bool ok = false;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
};

// Decodes to 8-bit grey or RGB as stored.
inline Png readPng(const std::string& path) {
    Png out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified API wants the structure zeroed and its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    out.channels = (image.format & PNG_FORMAT_FLAG_COLOR) ? 3 : 1;
    // Setting the format asks libpng to convert while reading. It has to come before the resize,
    // because PNG_IMAGE_SIZE computes the byte count from it: a 10 x 4 image needs 120 bytes as
    // RGB and 40 as grey.
    image.format = out.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return out;
}

// The whole report of the `fitsverify` program on `path`; its last line counts the
// warnings and errors.
inline std::string fitsverifyReport(const std::string& fitsverify, const std::string& path) {
    // The quotes keep a path with spaces as one argument, and 2>&1 brings error output into the
    // same report.
    const std::string command = fitsverify + " '" + path + "' 2>&1";
    std::string report;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) report.append(buffer, n);
        ::pclose(p);
    }
    // If the program could not be started the report is empty or holds the shell's message, so a
    // search for the line with zero warnings and errors fails.
    return report;
}

}  // namespace vrs::cli::test
