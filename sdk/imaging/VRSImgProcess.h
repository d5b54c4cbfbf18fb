// Image transforms (flips, host binning, the flip-to-Bayer table, colour
// binning and region extraction) and the demosaic entry
// (ConvertColorBayer). Operates in place on raw 8-bit or 16-bit mosaics,
// rows packed without gaps. Allocates nothing.
#pragma once

#include <cstdint>
#include <cstring>

class VRSImgProcess {
  public:
    // Colour filter layout named by its top-left 2x2 cell (values equal the
    // public bayer pattern).
    enum BayerType : int { BAYER_RG = 0, BAYER_BG = 1, BAYER_GR = 2, BAYER_GB = 3 };
    // Output of demosaicing.
    enum ColorSpace : int { CS_MONO8 = 0, CS_RGB24 = 1, CS_YUV444 = 2, CS_YUYV = 3, CS_UYVY = 4 };

    VRSImgProcess();  // builds the demosaic tables (init_bayer) and starts the worker pool
    ~VRSImgProcess();

    void FlipImage(unsigned char* buf, int width, int height, bool is16Bit, bool flipH, bool flipV);
    BayerType BayerConversionWhenFlip(BayerType type, bool flipH, bool flipV);
    // width/height are the sizes after binning; the buffer holds width*bin by
    // height*bin pixels on entry and width by height (packed at its start) on
    // return.
    void MakeImageBin(unsigned char* buf, int width, int height, int bin, bool is16Bit, bool isColor);
    // dst holds width*height*3 bytes (CS_RGB24, CS_YUV444),
    // width*height*2 (CS_YUYV, CS_UYVY) or width*height (CS_MONO8).
    bool ConvertColorBayer(unsigned char* src, unsigned char* dst, int width, int height, BayerType type,
                           bool flipH, bool flipV, ColorSpace space);
};

// Demosaic filter code of a layout: 512 RGGB, 513 GBRG, 514 GRBG, 515 BGGR;
// any value outside 1..3 gives 512.
int ConvertBayerTypeToColorFilter(VRSImgProcess::BayerType type);

// Colour binning that keeps the mosaic. Instantiated for uint8_t
// and uint16_t in VRSImgProcess.cpp.
template <class T>
void ColorBinTemplate(T* buf, int width, int height, int bin, int maxValue);
extern template void ColorBinTemplate<uint8_t>(uint8_t*, int, int, int, int);
extern template void ColorBinTemplate<uint16_t>(uint16_t*, int, int, int, int);

// Copies height rows of width pixels starting at (x, y) of a srcWidth-wide
// image into dst, packed. Copies nothing when src or dst is null, when
// x + width > srcWidth, y + height > srcHeight, or height <= 0.
template <class T>
void GetROIDataFromOriBufferTemplate(T* src, int x, int y, int srcWidth, int srcHeight, T* dst, int width,
                                     int height) {
    if (!src || !dst) return;
    if (x + width > srcWidth || y + height > srcHeight || height <= 0) return;
    // Negative origins or widths would address outside the source: nothing.
    if (x < 0 || y < 0 || width <= 0) return;
    for (int r = 0; r < height; ++r)
        std::memcpy(dst + (size_t)r * width, src + (size_t)(y + r) * srcWidth + x, (size_t)width * sizeof(T));
}
