// Demosaicing. Bilinear interpolation of an 8-bit mosaic into grey,
// 24-bit colour (stored B, G, R), YUV 4:4:4, YUYV or UYVY, with the
// one-pixel frame filled by CopyBorders. The converters carry libdc1394's
// names but live in namespace vrsbayer, so that a program linking both this
// SDK and libdc1394 (the benchmarks do) sees no two functions of one name.
#pragma once

#include <cstdint>
#include <cstring>

namespace vrsbayer {

enum ColorFilter {
    COLOR_FILTER_RGGB = 512,
    COLOR_FILTER_GBRG = 513,
    COLOR_FILTER_GRBG = 514,
    COLOR_FILTER_BGGR = 515
};
enum BayerMethod { BAYER_METHOD_BILINEAR = 2 };  // libdc1394's numbering; no other method is used

constexpr int kSuccess = 0;
constexpr int kInvalidColorFilter = -26;  // nothing written
constexpr int kInvalidBayerMethod = -29;  // libdc1394's code; nothing written
constexpr int kInvalidSize = -15;         // (libdc1394's invalid argument) width or height below 3, or a null
                                          // buffer: nothing written

// Conversion tables, i * k for every byte value i (BT.601 full range scaled
// by 1024). Built once per process by init_bayer.
extern int yR[256], yG[256], yB[256];  // 306, 601, 117
extern int uR[256], uG[256], uB[256];  // 172, 340, 512
extern int vR[256], vG[256], vB[256];  // 512, 429, 83
void init_bayer();

// When rows: row 0 = row 1, row height-1 = row height-2; then when cols: in
// every row pixel 0 = pixel 1 and pixel width-1 = pixel width-2, `channels`
// elements per pixel. Needs width >= 2 and height >= 2.
template <class T>
void CopyBorders(T* buf, int width, int height, int channels, bool rows, bool cols) {
    const size_t rowLen = (size_t)width * channels;
    if (rows) {
        std::memcpy(buf, buf + rowLen, rowLen * sizeof(T));
        std::memcpy(buf + (size_t)(height - 1) * rowLen, buf + (size_t)(height - 2) * rowLen,
                    rowLen * sizeof(T));
    }
    if (cols) {
        for (int y = 0; y < height; ++y) {
            T* r = buf + (size_t)y * rowLen;
            for (int ch = 0; ch < channels; ++ch) {
                r[ch] = r[channels + ch];
                r[(size_t)(width - 1) * channels + ch] = r[(size_t)(width - 2) * channels + ch];
            }
        }
    }
}
extern template void CopyBorders<uint8_t>(uint8_t*, int, int, int, bool, bool);

// Each returns 0, kInvalidColorFilter (-26) for a filter outside 512..515, or
// kInvalidSize. Output buffers: width*height*{3 (Bilinear, YUV444), 1 (Mono8),
// 2 (YUYV, UYVY)} bytes.
int dc1394_bayer_Bilinear(const uint8_t* bayer, uint8_t* bgr, int width, int height, int filter);
int dc1394_bayer_Bilinear_Mono8(const uint8_t* bayer, uint8_t* grey, int width, int height, int filter);
int dc1394_bayer_Bilinear_YUV444(const uint8_t* bayer, uint8_t* yuv, int width, int height, int filter);
int dc1394_bayer_Bilinear_YUYV(const uint8_t* bayer, uint8_t* yuyv, int width, int height, int filter);
int dc1394_bayer_Bilinear_UYVY(const uint8_t* bayer, uint8_t* uyvy, int width, int height, int filter);
// Runs dc1394_bayer_Bilinear for method 2; any other method returns
// kInvalidBayerMethod (-29) without writing (only the bilinear method exists).
int dc1394_bayer_decoding_8bit(const uint8_t* bayer, uint8_t* bgr, int width, int height, int filter,
                               int method);

}  // namespace vrsbayer
