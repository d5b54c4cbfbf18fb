// One image as the SDK delivers it: packed rows, top row first; RAW16 in host byte
// order, RGB24 as B, G, R per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VRSApi.h"

namespace vrs::cli {

struct Frame {
    int width = 0;
    int height = 0;
    _VRSImageFormat format = VRS_RAW8;
    std::vector<uint8_t> data;

    static size_t bytesPerPixel(_VRSImageFormat format) {
        return format == VRS_RAW16 ? 2 : format == VRS_RGB24 ? 3 : 1;
    }
    size_t byteCount() const { return size_t(width) * size_t(height) * bytesPerPixel(format); }
};

}  // namespace vrs::cli
