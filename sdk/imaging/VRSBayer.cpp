#include "VRSBayer.h"

#include <mutex>

#include "VRSImgSimd.h"
#include "VRSWorkerPool.h"

#if VRS_IMG_X86
#include <immintrin.h>
#endif

namespace vrsbayer {

int yR[256], yG[256], yB[256];
int uR[256], uG[256], uB[256];
int vR[256], vG[256], vB[256];

void init_bayer() {
    // Once per process, also when two cameras are
    // constructed at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 256; ++i) {
            yR[i] = i * 306;
            yG[i] = i * 601;
            yB[i] = i * 117;
            uR[i] = i * 172;
            uG[i] = i * 340;
            uB[i] = i * 512;
            vR[i] = i * 512;
            vG[i] = i * 429;
            vB[i] = i * 83;
        }
    });
}

template void CopyBorders<uint8_t>(uint8_t*, int, int, int, bool, bool);

namespace {

// Where the colours are: pixel (x, y) is green when ((x + y) & 1) == greenParity;
// row y holds red (and green) when (y & 1) == redRowParity, else blue.
struct Layout {
    int greenParity;
    int redRowParity;
};

bool LayoutOf(int filter, Layout& L) {
    switch (filter) {
        case COLOR_FILTER_RGGB:
            L = {1, 0};
            return true;  // R G / G B
        case COLOR_FILTER_GBRG:
            L = {0, 1};
            return true;  // G B / R G
        case COLOR_FILTER_GRBG:
            L = {0, 0};
            return true;  // G R / B G
        case COLOR_FILTER_BGGR:
            L = {1, 1};
            return true;  // B G / G R
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// Scalar bilinear interpolation of one interior pixel. u, c, d
// are the rows y-1, y, y+1.

struct RGB {
    int r, g, b;
};

VRS_INLINE RGB Interp(const uint8_t* u, const uint8_t* c, const uint8_t* d, int x, bool green, bool redRow) {
    RGB p;
    if (green) {
        const int h = (c[x - 1] + c[x + 1] + 1) >> 1;
        const int v = (u[x] + d[x] + 1) >> 1;
        p.g = c[x];
        p.r = redRow ? h : v;
        p.b = redRow ? v : h;
    } else {
        const int own = c[x];
        const int cross = (u[x] + d[x] + c[x - 1] + c[x + 1] + 2) >> 2;
        const int diag = (u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1] + 2) >> 2;
        p.g = cross;
        p.r = redRow ? own : diag;
        p.b = redRow ? diag : own;
    }
    return p;
}

VRS_INLINE int LumaT(const RGB& p) {
    return (yR[p.r] + yG[p.g] + yB[p.b]) >> 10;
}
VRS_INLINE int ChromaU(const RGB& p) {
    return ((uB[p.b] - uR[p.r] - uG[p.g]) >> 10) + 128;
}
VRS_INLINE int ChromaV(const RGB& p) {
    return ((vR[p.r] - vG[p.g] - vB[p.b]) >> 10) + 128;
}

// Green at pixel x of a row whose pixel 1 is green when green1.
VRS_INLINE bool GreenAt(int x, bool green1) {
    return green1 == ((x & 1) != 0);
}

// Scalar rows for pixels [x0, x1) of an interior row.
VRS_INLINE void RowBGRScalar(const uint8_t* u, const uint8_t* c, const uint8_t* d, uint8_t* o, int x0, int x1,
                             bool redRow, bool green1) {
    for (int x = x0; x < x1; ++x) {
        const RGB p = Interp(u, c, d, x, GreenAt(x, green1), redRow);
        o[3 * x] = (uint8_t)p.b;
        o[3 * x + 1] = (uint8_t)p.g;
        o[3 * x + 2] = (uint8_t)p.r;
    }
}

VRS_INLINE void RowMonoScalar(const uint8_t* u, const uint8_t* c, const uint8_t* d, uint8_t* o, int x0,
                              int x1, bool redRow, bool green1) {
    for (int x = x0; x < x1; ++x) o[x] = (uint8_t)LumaT(Interp(u, c, d, x, GreenAt(x, green1), redRow));
}

#if VRS_IMG_X86
// ---------------------------------------------------------------------------
// AVX2 rows: 32 pixels per step, all in 8-bit lanes.
//  (a + b + 1) >> 1 is exactly the rounding average (vpavgb);
//  (a + b + c + d + 2) >> 2 is avg(p, q) - (((a^b) | (c^d)) & (p^q) & 1) with
//  p = avg(a, b), q = avg(c, d): exact for all byte values (checked
//  exhaustively over all 2^32 inputs when this was written).
// Site colours alternate along the row: a constant lane mask selects the
// green-site results.

VRS_TARGET_AVX2 VRS_INLINE __m256i Avg4(__m256i a, __m256i b, __m256i c, __m256i d, __m256i p, __m256i q) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i r = _mm256_avg_epu8(p, q);
    const __m256i odd = _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
    const __m256i e = _mm256_and_si256(_mm256_and_si256(odd, _mm256_xor_si256(p, q)), one);
    return _mm256_sub_epi8(r, e);
}

template <bool RedRow>
VRS_TARGET_AVX2 VRS_INLINE void InterpAvx2(const uint8_t* u, const uint8_t* c, const uint8_t* d,
                                           __m256i greenMask, __m256i& R, __m256i& G, __m256i& B) {
    const __m256i cc = _mm256_loadu_si256((const __m256i*)c);
    const __m256i cl = _mm256_loadu_si256((const __m256i*)(c - 1));
    const __m256i cr = _mm256_loadu_si256((const __m256i*)(c + 1));
    const __m256i uu = _mm256_loadu_si256((const __m256i*)u);
    const __m256i ul = _mm256_loadu_si256((const __m256i*)(u - 1));
    const __m256i ur = _mm256_loadu_si256((const __m256i*)(u + 1));
    const __m256i dd = _mm256_loadu_si256((const __m256i*)d);
    const __m256i dl = _mm256_loadu_si256((const __m256i*)(d - 1));
    const __m256i dr = _mm256_loadu_si256((const __m256i*)(d + 1));
    const __m256i h = _mm256_avg_epu8(cl, cr);  // green site: colour of this row
    const __m256i v = _mm256_avg_epu8(uu, dd);  // green site: colour of the other rows
    const __m256i cross = Avg4(uu, dd, cl, cr, v, h);
    const __m256i diag = Avg4(ul, ur, dl, dr, _mm256_avg_epu8(ul, ur), _mm256_avg_epu8(dl, dr));
    const __m256i own = _mm256_blendv_epi8(cc, h, greenMask);
    const __m256i other = _mm256_blendv_epi8(diag, v, greenMask);
    G = _mm256_blendv_epi8(cross, cc, greenMask);
    R = RedRow ? own : other;
    B = RedRow ? other : own;
}

struct ShufMasks {
    alignas(32) int8_t m[3][3][32];  // [output vector][source channel B,G,R][byte]
};

constexpr ShufMasks MakeShufMasks() {
    ShufMasks s{};
    for (int t = 0; t < 3; ++t)
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < 32; ++k) {
                const int pos = 16 * t + (k & 15);  // byte position inside the lane's 48 output bytes
                s.m[t][ch][k] = (pos % 3 == ch) ? (int8_t)(pos / 3) : (int8_t)-128;
            }
    return s;
}
constexpr ShufMasks kShuf = MakeShufMasks();

// 32 pixels of B, G, R -> 96 bytes B G R B G R ...
VRS_TARGET_AVX2 VRS_INLINE void StoreBGR(uint8_t* o, __m256i B, __m256i G, __m256i R) {
    __m256i y[3];
    for (int t = 0; t < 3; ++t) {
        const __m256i b = _mm256_shuffle_epi8(B, _mm256_load_si256((const __m256i*)kShuf.m[t][0]));
        const __m256i g = _mm256_shuffle_epi8(G, _mm256_load_si256((const __m256i*)kShuf.m[t][1]));
        const __m256i r = _mm256_shuffle_epi8(R, _mm256_load_si256((const __m256i*)kShuf.m[t][2]));
        y[t] = _mm256_or_si256(_mm256_or_si256(b, g), r);
    }
    // y[t] = [lane0 part t | lane1 part t]; memory order: 0:0 0:1 0:2 1:0 1:1 1:2
    _mm256_storeu_si256((__m256i*)o, _mm256_permute2x128_si256(y[0], y[1], 0x20));
    _mm256_storeu_si256((__m256i*)(o + 32), _mm256_permute2x128_si256(y[2], y[0], 0x30));
    _mm256_storeu_si256((__m256i*)(o + 64), _mm256_permute2x128_si256(y[1], y[2], 0x31));
}

// (306 R + 601 G) + 117 B for word pairs (R, G) and (B, 0), then >> 10.
VRS_TARGET_AVX2 VRS_INLINE __m256i Luma8Avx2(__m256i rg, __m256i b) {
    const __m256i kRG = _mm256_set1_epi32(306 | (601 << 16));
    const __m256i kB = _mm256_set1_epi32(117);
    const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(rg, kRG), _mm256_madd_epi16(b, kB));
    return _mm256_srli_epi32(s, 10);
}

// Y = (306 R + 601 G + 117 B) >> 10, exact, in 32-bit lanes (vpmaddwd).
VRS_TARGET_AVX2 VRS_INLINE __m256i LumaAvx2(__m256i R, __m256i G, __m256i B) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i rgLo = _mm256_unpacklo_epi8(R, G), rgHi = _mm256_unpackhi_epi8(R, G);
    const __m256i bLo = _mm256_unpacklo_epi8(B, z), bHi = _mm256_unpackhi_epi8(B, z);
    const auto y4 = Luma8Avx2;
    const __m256i y0 = y4(_mm256_unpacklo_epi8(rgLo, z), _mm256_unpacklo_epi8(bLo, z));
    const __m256i y1 = y4(_mm256_unpackhi_epi8(rgLo, z), _mm256_unpackhi_epi8(bLo, z));
    const __m256i y2 = y4(_mm256_unpacklo_epi8(rgHi, z), _mm256_unpacklo_epi8(bHi, z));
    const __m256i y3 = y4(_mm256_unpackhi_epi8(rgHi, z), _mm256_unpackhi_epi8(bHi, z));
    return _mm256_packus_epi16(_mm256_packs_epi32(y0, y1), _mm256_packs_epi32(y2, y3));
}

VRS_TARGET_AVX2 VRS_INLINE __m256i GreenLanes(bool green1) {
    // Lane j holds pixel 1 + 32k + j: green for even j when pixel 1 is green.
    const __m256i even = _mm256_set1_epi16((short)0x00FF);
    return green1 ? even : _mm256_slli_epi16(even, 8);
}

template <bool RedRow>
VRS_TARGET_AVX2 void RowBGRAvx2(const uint8_t* u, const uint8_t* c, const uint8_t* d, uint8_t* o, int w,
                                bool green1) {
    const __m256i gm = GreenLanes(green1);
    int x = 1;
    for (; x + 32 <= w - 1; x += 32) {
        __m256i R, G, B;
        InterpAvx2<RedRow>(u + x, c + x, d + x, gm, R, G, B);
        StoreBGR(o + 3 * x, B, G, R);
    }
    RowBGRScalar(u, c, d, o, x, w - 1, RedRow, green1);
}

template <bool RedRow>
VRS_TARGET_AVX2 void RowMonoAvx2(const uint8_t* u, const uint8_t* c, const uint8_t* d, uint8_t* o, int w,
                                 bool green1) {
    const __m256i gm = GreenLanes(green1);
    int x = 1;
    for (; x + 32 <= w - 1; x += 32) {
        __m256i R, G, B;
        InterpAvx2<RedRow>(u + x, c + x, d + x, gm, R, G, B);
        _mm256_storeu_si256((__m256i*)(o + x), LumaAvx2(R, G, B));
    }
    RowMonoScalar(u, c, d, o, x, w - 1, RedRow, green1);
}

VRS_TARGET_AVX2 void FrameBGRAvx2(const uint8_t* bayer, uint8_t* out, int w, const Layout& L, int y0,
                                  int y1) {
    for (int y = y0; y < y1; ++y) {
        const uint8_t* c = bayer + (size_t)y * w;
        uint8_t* o = out + (size_t)y * w * 3;
        const bool green1 = ((1 + y) & 1) == L.greenParity;
        if ((y & 1) == L.redRowParity)
            RowBGRAvx2<true>(c - w, c, c + w, o, w, green1);
        else
            RowBGRAvx2<false>(c - w, c, c + w, o, w, green1);
    }
}

VRS_TARGET_AVX2 void FrameMonoAvx2(const uint8_t* bayer, uint8_t* out, int w, const Layout& L, int y0,
                                   int y1) {
    for (int y = y0; y < y1; ++y) {
        const uint8_t* c = bayer + (size_t)y * w;
        uint8_t* o = out + (size_t)y * w;
        const bool green1 = ((1 + y) & 1) == L.greenParity;
        if ((y & 1) == L.redRowParity)
            RowMonoAvx2<true>(c - w, c, c + w, o, w, green1);
        else
            RowMonoAvx2<false>(c - w, c, c + w, o, w, green1);
    }
}
#endif  // VRS_IMG_X86

// Scalar row loop: fn(u, c, d, y, redRow, green1) for rows [y0, y1).
template <class Fn>
VRS_INLINE void ForRows(const uint8_t* bayer, int w, const Layout& L, int y0, int y1, Fn& fn) {
    for (int y = y0; y < y1; ++y) {
        const uint8_t* c = bayer + (size_t)y * w;
        fn(c - w, c, c + w, y, (y & 1) == L.redRowParity, ((1 + y) & 1) == L.greenParity);
    }
}

// Each output row depends on three input rows only, so the interior rows split into
// bands that the worker pool runs side by side, with the same bytes as one thread.
constexpr int kMinBandRows = 64;

template <class BandFn>
VRS_INLINE void ForInteriorBands(int h, BandFn& band) {
    VRSWorkerPool::Instance().ParallelFor(1, h - 1, kMinBandRows, band);
}

// fn(u, c, d, y, redRow, green1) for every interior row.
template <class Fn>
VRS_INLINE void ForInteriorRows(const uint8_t* bayer, int w, int h, const Layout& L, Fn fn) {
    auto band = [&](int y0, int y1) { ForRows(bayer, w, L, y0, y1, fn); };
    ForInteriorBands(h, band);
}

int Check(const uint8_t* bayer, const uint8_t* out, int w, int h, int filter, Layout& L) {
    if (!LayoutOf(filter, L)) return kInvalidColorFilter;
    if (!bayer || !out || w < 3 || h < 3) return kInvalidSize;
    return kSuccess;
}

// YUV 4:2:2, Y0 U Y1 V (yuyv) or U Y0 V Y1.
template <bool YUYV>
int Bilinear422(const uint8_t* bayer, uint8_t* out, int w, int h, int filter) {
    Layout L;
    if (const int rc = Check(bayer, out, w, h, filter, L)) return rc;
    init_bayer();
    auto put = [](uint8_t* q, int y0, int u, int y1, int v) {
        if (YUYV) {
            q[0] = (uint8_t)y0, q[1] = (uint8_t)u, q[2] = (uint8_t)y1, q[3] = (uint8_t)v;
        } else {
            q[0] = (uint8_t)u, q[1] = (uint8_t)y0, q[2] = (uint8_t)v, q[3] = (uint8_t)y1;
        }
    };
    ForInteriorRows(bayer, w, h, L,
                    [&](const uint8_t* u, const uint8_t* c, const uint8_t* d, int y, bool red, bool g1) {
                        uint8_t* o = out + (size_t)y * w * 2;
                        auto px = [&](int x) { return Interp(u, c, d, x, GreenAt(x, g1), red); };
                        for (int x = 0; x + 1 < w; x += 2) {
                            uint8_t* q = o + 2 * x;
                            if (x == 0 || x + 1 == w - 1) {
                                // A pair holding a border column: from its interior pixel alone.
                                const RGB p = px(x == 0 ? 1 : x);
                                const int Y = LumaT(p);
                                put(q, Y, ChromaU(p), Y, ChromaV(p));
                            } else {
                                const RGB p0 = px(x), p1 = px(x + 1);
                                put(q, LumaT(p0), (ChromaU(p0) + ChromaU(p1)) >> 1, LumaT(p1),
                                    (ChromaV(p0) + ChromaV(p1)) >> 1);
                            }
                        }
                        if (w & 1) {
                            // Odd width: the last column has no partner and is a border column;
                            // it takes Y and U of its interior neighbour (w - 2).
                            const RGB p = px(w - 2);
                            uint8_t* q = o + 2 * (w - 1);
                            q[YUYV ? 0 : 1] = (uint8_t)LumaT(p);
                            q[YUYV ? 1 : 0] = (uint8_t)ChromaU(p);
                        }
                    });
    CopyBorders<uint8_t>(out, w, h, 2, true, false);
    return kSuccess;
}

// A converter with a whole-frame AVX2 kernel and a scalar row kernel: the
// interior from whichever build the processor runs, then the border copied in.
template <typename Avx2Frame, typename ScalarRow>
int Dispatch(const uint8_t* bayer, uint8_t* out, int w, int h, int filter, int channels, Avx2Frame avx2,
             ScalarRow row) {
    Layout L;
    if (const int rc = Check(bayer, out, w, h, filter, L)) return rc;
    init_bayer();
    const bool useAvx2 = VRS_IMG_X86 && VrsImagingUseAvx2();
    auto band = [&](int y0, int y1) {
#if VRS_IMG_X86
        if (useAvx2) return avx2(bayer, out, w, L, y0, y1);
#endif
        ForRows(bayer, w, L, y0, y1, row);
    };
    ForInteriorBands(h, band);
    (void)avx2;
    (void)useAvx2;
    CopyBorders<uint8_t>(out, w, h, channels, true, true);
    return kSuccess;
}

}  // namespace

int dc1394_bayer_Bilinear(const uint8_t* bayer, uint8_t* bgr, int w, int h, int filter) {
    return Dispatch(bayer, bgr, w, h, filter, 3, FrameBGRAvx2,
                    [&](const uint8_t* u, const uint8_t* c, const uint8_t* d, int y, bool red, bool g1) {
                        RowBGRScalar(u, c, d, bgr + (size_t)y * w * 3, 1, w - 1, red, g1);
                    });
}

int dc1394_bayer_Bilinear_Mono8(const uint8_t* bayer, uint8_t* grey, int w, int h, int filter) {
    return Dispatch(bayer, grey, w, h, filter, 1, FrameMonoAvx2,
                    [&](const uint8_t* u, const uint8_t* c, const uint8_t* d, int y, bool red, bool g1) {
                        RowMonoScalar(u, c, d, grey + (size_t)y * w, 1, w - 1, red, g1);
                    });
}

int dc1394_bayer_Bilinear_YUV444(const uint8_t* bayer, uint8_t* yuv, int w, int h, int filter) {
    Layout L;
    if (const int rc = Check(bayer, yuv, w, h, filter, L)) return rc;
    init_bayer();
    ForInteriorRows(bayer, w, h, L,
                    [&](const uint8_t* u, const uint8_t* c, const uint8_t* d, int y, bool red, bool g1) {
                        uint8_t* o = yuv + (size_t)y * w * 3;
                        for (int x = 1; x < w - 1; ++x) {
                            const RGB p = Interp(u, c, d, x, GreenAt(x, g1), red);
                            o[3 * x] = (uint8_t)LumaT(p);
                            o[3 * x + 1] = (uint8_t)ChromaU(p);
                            o[3 * x + 2] = (uint8_t)ChromaV(p);
                        }
                    });
    CopyBorders<uint8_t>(yuv, w, h, 3, true, true);
    return kSuccess;
}

int dc1394_bayer_Bilinear_YUYV(const uint8_t* bayer, uint8_t* yuyv, int w, int h, int filter) {
    return Bilinear422<true>(bayer, yuyv, w, h, filter);
}

int dc1394_bayer_Bilinear_UYVY(const uint8_t* bayer, uint8_t* uyvy, int w, int h, int filter) {
    return Bilinear422<false>(bayer, uyvy, w, h, filter);
}

int dc1394_bayer_decoding_8bit(const uint8_t* bayer, uint8_t* bgr, int w, int h, int filter, int method) {
    if (method != BAYER_METHOD_BILINEAR) return kInvalidBayerMethod;
    return dc1394_bayer_Bilinear(bayer, bgr, w, h, filter);
}

}  // namespace vrsbayer
