// Turns a frame into an 8-bit picture a person can look at: raw colour mosaics are
// demosaiced by 2x2 superpixels (half size), then each channel is stretched from
// its background (median less a few robust sigmas, from the median absolute
// deviation) to its 99.9th percentile, through a midtones curve that puts the
// background near a quarter of full scale.
#pragma once

#include <cstdint>
#include <vector>

#include "Frame.h"

namespace vrs::cli {

struct PreviewImage {
    int width = 0;
    int height = 0;
    int channels = 1;  // 1 grey, 3 R, G, B
    std::vector<uint8_t> pixels;
};

class PreviewRenderer {
  public:
    // `bayer` matters only for RAW8 and RAW16 frames of a colour camera.
    static PreviewImage render(const Frame& frame, _VRSBayerPattern bayer);

    // Stretches one channel of `count` samples (step `stride`) in 0..fullScale into
    // out[0], out[outStride], ...
    static void stretchChannel(const uint16_t* samples, size_t count, size_t stride, int fullScale,
                               uint8_t* out, size_t outStride);
};

}  // namespace vrs::cli
