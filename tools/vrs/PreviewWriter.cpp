/*
 * Encodes a preview as PNG in memory, then hands the bytes to OutputFile::writeWhole(), so an
 * encoding error is reported before the output is touched. The outcome is the returned flag, with
 * the reason in `error`.
 */
#include "PreviewWriter.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace vrs::cli {

bool PreviewWriter::write(const std::string& path, const PreviewImage& image, std::string& error,
                          OutputFile::Replace replace) {
    const size_t stride = size_t(image.width) * size_t(image.channels);
    // Also catches the empty image render() returns for an unusable frame; libpng is given only a
    // pointer and a stride, so the pixel count must be checked here.
    if (image.width < 1 || image.height < 1 || image.pixels.size() < stride * size_t(image.height)) {
        error = "no preview to write to " + path;
        return false;
    }
    // The simplified interface reports errors by result, without longjmp; the
    // picture is built in memory so that it can go anywhere a file can.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call encodes into a
    // buffer of that size.
    bool ok = png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), png_int_32(stride),
                                        nullptr) != 0;
    std::vector<uint8_t> bytes(ok ? size : 0);
    if (ok)
        ok = png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), png_int_32(stride),
                                       nullptr) != 0;
    const std::string message = png.message;
    png_image_free(&png);
    if (!ok) {
        error = "cannot write " + path + ": " + message;
        return false;
    }
    return OutputFile::writeWhole(path, replace, bytes.data(), size, error);
}

}  // namespace vrs::cli
