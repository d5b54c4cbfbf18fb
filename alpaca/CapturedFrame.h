// One finished exposure as the server keeps it for downloads: the pixels as the SDK
// delivered them (packed rows, top row first) and what the exposure was.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "Frame.h"

namespace vrs::alpaca {

struct CapturedFrame {
    cli::Frame image;
    uint64_t sequence = 0;  // counts the device's frames from 1
    double duration = 0;    // seconds, as asked
    std::chrono::system_clock::time_point start;
    int bin = 1;
    int startX = 0;  // binned pixels
    int startY = 0;
    bool light = true;

    // The value of pixel (x, y).
    uint32_t at(int x, int y) const {
        const size_t i = size_t(y) * size_t(image.width) + size_t(x);
        if (image.format == VRS_RAW16) {
            uint16_t v;
            __builtin_memcpy(&v, image.data.data() + 2 * i, 2);
            return v;
        }
        return image.data[i];
    }
};

using FramePtr = std::shared_ptr<const CapturedFrame>;

}  // namespace vrs::alpaca
