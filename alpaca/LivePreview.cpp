/*
 * Reduces a frame to a small picture for viewing, or to one brightness value per colour cell.
 * make() averages square blocks of pixels, separately for each colour when the sensor has a
 * pattern, so no interpolation between cells is needed. brightness() adds up each cell instead.
 * Both treat a pattern outside the known four as monochrome.
 */
#include "LivePreview.h"

#include <algorithm>

namespace vrs::alpaca {

namespace {
// The colour (0 R, 1 G, 2 B) at (x, y) of a cell pattern.
int colourAt(_VRSBayerPattern pattern, int x, int y) {
    static const int cells[4][4] = {
        {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}, {1, 2, 0, 1}};  // RG, BG, GR, GB
    // The parities of y and x pick the place in the 2x2 cell: in the first pattern (1, 1) is index
    // 3, blue.
    return cells[int(pattern)][(y & 1) * 2 + (x & 1)];
}

bool colour(_VRSBayerPattern pattern) {
    return pattern >= VRS_BAYER_RG && pattern <= VRS_BAYER_GB;
}
}  // namespace

Preview LivePreview::make(const CapturedFrame& frame, _VRSBayerPattern pattern, int maxWidth, int maxHeight) {
    Preview p;
    const bool rgb = colour(pattern) && frame.image.width >= 2 && frame.image.height >= 2;
    const int cell = rgb ? 2 : 1;
    const int w = frame.image.width / cell, h = frame.image.height / cell;
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    // Rounded up so that the picture fits both limits. A 4000x3000 colour frame has 2000x1500
    // cells; for 800x600 both sides give 3, so the scale is 6 and the picture 666x500. The 4
    // columns left over are dropped.
    const int shrink = std::max({1, (w + maxWidth - 1) / maxWidth, (h + maxHeight - 1) / maxHeight});
    p.channels = rgb ? 3 : 1;
    p.scale = shrink * cell;
    p.width = std::max(1, w / shrink);
    p.height = std::max(1, h / shrink);
    p.pixels.assign(size_t(p.width) * p.height * p.channels, 0);
    // The frame's own top-left pixel may sit on another colour of the cell.
    const int ox = frame.startX & 1, oy = frame.startY & 1;
    std::vector<uint64_t> sums(size_t(p.width) * p.channels);
    std::vector<uint32_t> counts(size_t(p.width) * p.channels);
    for (int py = 0; py < p.height; ++py) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int y = py * p.scale; y < (py + 1) * p.scale; ++y)
            for (int x = 0; x < p.width * p.scale; ++x) {
                const int c = rgb ? colourAt(pattern, x + ox, y + oy) : 0;
                // Sums lie interleaved by channel, as the output pixels do. Each colour keeps its
                // own count because a cell holds two greens but one red and one blue.
                const size_t i = size_t(x / p.scale) * p.channels + c;
                sums[i] += frame.at(x, y);
                ++counts[i];
            }
        for (size_t i = 0; i < sums.size(); ++i)
            p.pixels[size_t(py) * p.width * p.channels + i] = uint16_t(counts[i] ? sums[i] / counts[i] : 0);
    }
    return p;
}

std::vector<uint32_t> LivePreview::brightness(const CapturedFrame& frame, _VRSBayerPattern pattern,
                                              int& width, int& height) {
    const int cell = colour(pattern) ? 2 : 1;
    width = frame.image.width / cell;
    height = frame.image.height / cell;
    std::vector<uint32_t> out(size_t(width) * height);
    for (int y = 0; y < height * cell; ++y)
        for (int x = 0; x < width * cell; ++x) out[size_t(y / cell) * width + x / cell] += frame.at(x, y);
    return out;
}

}  // namespace vrs::alpaca
