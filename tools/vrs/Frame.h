// One image as the SDK delivers it: packed rows, top row first; RAW16 in host byte
// order, RGB24 as B, G, R per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageFormatNames.h"
#include "VRSApi.h"

namespace vrs::cli {

struct Frame {
    int width = 0;
    int height = 0;
    _VRSImageFormat format = VRS_RAW8;
    std::vector<uint8_t> data;

    static size_t bytesPerPixel(_VRSImageFormat format) {
        return size_t(client::ImageFormatNames::bytesPerPixel(format));
    }
    size_t byteCount() const { return size_t(width) * size_t(height) * bytesPerPixel(format); }
};

}  // namespace vrs::cli
