#include "ImageFormatNames.h"

#include <algorithm>
#include <iterator>

namespace vrs::client {

const char* ImageFormatNames::formatName(_VRSImageFormat format) {
    switch (format) {
        case VRS_RAW8:
            return "RAW8";
        case VRS_RAW16:
            return "RAW16";
        case VRS_RGB24:
            return "RGB24";
        case VRS_MONO8:
            return "MONO8";
        default:
            return "?";
    }
}

int ImageFormatNames::bytesPerPixel(_VRSImageFormat format) {
    // Everything but RAW16 and RGB24 counts as one byte, including values that formatName answers
    // with "?".
    return format == VRS_RAW16 ? 2 : format == VRS_RGB24 ? 3 : 1;
}

const char* ImageFormatNames::bayerName(_VRSBayerPattern pattern) {
    switch (pattern) {
        case VRS_BAYER_RG:
            return "RGGB";
        case VRS_BAYER_BG:
            return "BGGR";
        case VRS_BAYER_GR:
            return "GRBG";
        case VRS_BAYER_GB:
            return "GBRG";
        default:
            // Callers must test for null before using the result as a string.
            return nullptr;
    }
}

_VRSBayerPattern ImageFormatNames::shifted(_VRSBayerPattern pattern, int columns, int rows) {
    // The 2 x 2 cell as [top-left, top-right, bottom-left, bottom-right]: R 0, G 1, B 2.
    struct Cell {
        _VRSBayerPattern pattern;
        int colours[4];
    };
    static constexpr Cell kCells[] = {{VRS_BAYER_RG, {0, 1, 1, 2}},
                                      {VRS_BAYER_BG, {2, 1, 1, 0}},
                                      {VRS_BAYER_GR, {1, 0, 2, 1}},
                                      {VRS_BAYER_GB, {1, 2, 0, 1}}};
    const Cell* from = nullptr;
    for (const Cell& c : kCells)
        if (c.pattern == pattern) from = &c;
    if (!from) return pattern;
    const int dx = columns & 1, dy = rows & 1;
    int moved[4];
    for (int i = 0; i < 4; ++i) moved[i] = from->colours[((i / 2 + dy) & 1) * 2 + ((i % 2 + dx) & 1)];
    for (const Cell& c : kCells)
        if (std::equal(std::begin(moved), std::end(moved), std::begin(c.colours))) return c.pattern;
    return pattern;
}

}  // namespace vrs::client
