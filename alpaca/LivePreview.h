// What the live view shows of a frame: a colour mosaic made into RGB by taking each
// 2x2 cell as one pixel, then shrunk by a whole factor to fit the viewer's window; a
// monochrome frame shrunk alike. The brightness image the focus figure is measured on
// is the same before shrinking: the sensor's pixels, or the cells' sums.
#pragma once

#include <cstdint>
#include <vector>

#include "CapturedFrame.h"
#include "VRSApi.h"

namespace vrs::alpaca {

struct Preview {
    int width = 0;
    int height = 0;
    int channels = 1;  // 1: grey, 3: R, G, B per pixel
    int scale = 1;     // frame pixels per preview pixel along each axis
    std::vector<uint16_t> pixels;
};

class LivePreview {
  public:
    // `pattern`: the sensor's colour layout at its top-left pixel, VRS_BAYER_MONO for none.
    static Preview make(const CapturedFrame& frame, _VRSBayerPattern pattern, int maxWidth, int maxHeight);
    static std::vector<uint32_t> brightness(const CapturedFrame& frame, _VRSBayerPattern pattern, int& width,
                                            int& height);
};

}  // namespace vrs::alpaca
