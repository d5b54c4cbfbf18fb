#include "PreviewWriter.h"

#include <png.h>

#include <cstring>

#include "AtomicFile.h"

namespace vrs::cli {

bool PreviewWriter::write(const std::string& path, const PreviewImage& image, std::string& error) {
    const size_t stride = size_t(image.width) * size_t(image.channels);
    if (image.width < 1 || image.height < 1 || image.pixels.size() < stride * size_t(image.height)) {
        error = "no preview to write to " + path;
        return false;
    }
    AtomicFile file(path);
    if (!file.create(error)) return false;

    // The simplified interface reports errors by result, without longjmp.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    const bool ok = png_image_write_to_file(&png, file.tempPath().c_str(), 0, image.pixels.data(),
                                            png_int_32(stride), nullptr) != 0;
    const std::string message = png.message;
    png_image_free(&png);
    if (!ok) {
        error = "cannot write " + path + ": " + message;
        return false;
    }
    return file.commit(error);
}

}  // namespace vrs::cli
