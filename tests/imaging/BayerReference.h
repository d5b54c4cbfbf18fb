// The demosaic's outputs computed one pixel at a time straight from the bilinear
// and colour formulas, for tests to compare the fast converters with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "VRSImgProcess.h"

namespace bayer_reference {

using CS = VRSImgProcess::ColorSpace;

// Computes every demosaic output the slow way, pixel by pixel, as an independent result to hold
// the fast converters against. Reference moves each coordinate to the nearest interior pixel, has
// RefInterp estimate the three colours there, and turns them into bytes with RefY, RefU and RefV.
// FlippedFilter stands apart and finds the filter code a mosaic has after mirroring. No state is
// kept between calls, but Reference needs a width and height of at least 3.
struct RefPx {
    int r, g, b;
};

inline char ColourAt(int filter, int x, int y) {
    const char* cell = filter == 512 ? "RGGB" : filter == 513 ? "GBRG" : filter == 514 ? "GRBG" : "BGGR";
    return cell[(y & 1) * 2 + (x & 1)];
}

// Reads all eight neighbours, so x must lie in 1 to w - 2 and y in 1 to h - 2. Adding half the
// divisor before the shift rounds to nearest: neighbours 200, 5, 77 and 100 give (382 + 2) >> 2 =
// 96.
inline RefPx RefInterp(const std::vector<uint8_t>& s, int w, int filter, int x, int y) {
    auto P = [&](int dx, int dy) { return (int)s[(size_t)(y + dy) * w + (x + dx)]; };
    const char site = ColourAt(filter, x, y);
    const int four = (P(0, -1) + P(-1, 0) + P(1, 0) + P(0, 1) + 2) >> 2;
    const int diag = (P(-1, -1) + P(1, -1) + P(-1, 1) + P(1, 1) + 2) >> 2;
    const int horiz = (P(-1, 0) + P(1, 0) + 1) >> 1, vert = (P(0, -1) + P(0, 1) + 1) >> 1;
    if (site == 'R') return {P(0, 0), four, diag};
    if (site == 'B') return {diag, four, P(0, 0)};
    // In a row with red, a green site has red to its left and right and blue above and below; in a
    // row with blue it is the reverse.
    const bool rowHasRed = ColourAt(filter, x + 1, y) == 'R';
    return rowHasRed ? RefPx{horiz, P(0, 0), vert} : RefPx{vert, P(0, 0), horiz};
}

inline int RefY(const RefPx& p) {
    return (306 * p.r + 601 * p.g + 117 * p.b) >> 10;
}
// The weights sum to zero, so grey gives 128. The extremes, 512 * 255 either way, shift to 127 and
// -128, so the result fits a byte without clamping.
inline int RefU(const RefPx& p) {
    return ((512 * p.b - 172 * p.r - 340 * p.g) >> 10) + 128;
}
inline int RefV(const RefPx& p) {
    return ((512 * p.r - 429 * p.g - 83 * p.b) >> 10) + 128;
}

inline std::vector<uint8_t> Reference(const std::vector<uint8_t>& s, int w, int h, int filter, CS cs) {
    auto clampi = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
    std::vector<uint8_t> out;
    if (cs == VRSImgProcess::CS_YUYV || cs == VRSImgProcess::CS_UYVY) {
        out.assign((size_t)w * h * 2, 0);
        const bool yuyv = cs == VRSImgProcess::CS_YUYV;
        for (int y = 0; y < h; ++y) {
            const int sy = clampi(y, 1, h - 2);  // rows 0 and h-1 copy their neighbours
            for (int x = 0; x + 1 < w; x += 2) {
                int y0, y1, u, v;
                // Both pixels of an edge pair share one interior colour, from column 1 or column w
                // - 2. With an odd width the second condition is never met, and the last column is
                // handled after the loop.
                if (x == 0 || x + 1 == w - 1) {
                    const RefPx p = RefInterp(s, w, filter, x == 0 ? 1 : x, sy);
                    y0 = y1 = RefY(p), u = RefU(p), v = RefV(p);
                } else {
                    const RefPx p0 = RefInterp(s, w, filter, x, sy), p1 = RefInterp(s, w, filter, x + 1, sy);
                    y0 = RefY(p0), y1 = RefY(p1), u = (RefU(p0) + RefU(p1)) >> 1,
                    v = (RefV(p0) + RefV(p1)) >> 1;
                }
                uint8_t* q = &out[((size_t)y * w + x) * 2];
                if (yuyv)
                    q[0] = y0, q[1] = u, q[2] = y1, q[3] = v;
                else
                    q[0] = u, q[1] = y0, q[2] = v, q[3] = y1;
            }
            if (w & 1) {  // documented choice for an odd last column: Y and U of column w-2
                const RefPx p = RefInterp(s, w, filter, w - 2, sy);
                uint8_t* q = &out[((size_t)y * w + w - 1) * 2];
                q[yuyv ? 0 : 1] = RefY(p);
                q[yuyv ? 1 : 0] = RefU(p);
            }
        }
        return out;
    }
    const int bpp = cs == VRSImgProcess::CS_MONO8 ? 1 : 3;
    out.assign((size_t)w * h * bpp, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RefPx p = RefInterp(s, w, filter, clampi(x, 1, w - 2), clampi(y, 1, h - 2));
            uint8_t* q = &out[((size_t)y * w + x) * bpp];
            if (cs == VRSImgProcess::CS_MONO8)
                q[0] = RefY(p);
            else if (cs == VRSImgProcess::CS_RGB24)
                q[0] = p.b, q[1] = p.g, q[2] = p.r;
            else
                q[0] = RefY(p), q[1] = RefU(p), q[2] = RefV(p);
        }
    return out;
}

// The colour filter code (512 RGGB, 513 GBRG, 514 GRBG, 515 BGGR) of a w x h mosaic of
// `cell` (its top-left 2 x 2, row by row) after the given flips.
inline int FlippedFilter(const char* cell, int w, int h, bool flipH, bool flipV) {
    char flipped[5] = {};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Only the parity of the source position counts: mirroring an even width swaps the
            // cell's columns (RGGB becomes GRBG), while an odd width leaves them as they were.
            const int sx = flipH ? w - 1 - x : x, sy = flipV ? h - 1 - y : y;
            flipped[y * 2 + x] = cell[(sy & 1) * 2 + (sx & 1)];
        }
    const std::string_view f(flipped, 4);
    return f == "RGGB" ? 512 : f == "GBRG" ? 513 : f == "GRBG" ? 514 : 515;
}

}  // namespace bayer_reference
