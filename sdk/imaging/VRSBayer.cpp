#include "VRSBayer.h"

#include <cstring>
#include <mutex>
#include <type_traits>

#include "VRSImgSimd.h"
#include "VRSWorkerPool.h"

#if VRS_IMG_X86
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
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
// Vector rows, one build per x86-64 target: VRSBayerRows.inc holds the rows,
// written against `Ops`, the few vector operations each target supplies. Every
// operation works in 8-bit lanes; the interleave and the luma sum work inside
// 128-bit lanes, so all three targets produce the same bytes.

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

// The 128-bit colour rows by site: X holds h at the green sites and cross at the
// others, Y v and diag, so each lane's B, G, R come from c, X and Y; c and X are
// interleaved into byte pairs (lo: pixels 0-7, hi: 8-15) before the shuffles.
// m[t][0], m[t][1], m[t][2]: output vector t's bytes from lo, hi and Y.
struct PairMasks {
    alignas(16) int8_t m[3][3][16];
};

constexpr PairMasks MakePairMasks(bool redRow, bool greenEven) {
    PairMasks s{};
    const int otherCh = redRow ? 0 : 2;  // Y: the colour neither of the row nor green
    for (int p = 0; p < 48; ++p) {
        const int t = p / 16, k = p / 3, ch = p % 3;
        const bool green = ((k & 1) == 0) == greenEven;
        for (int src = 0; src < 3; ++src) s.m[t][src][p % 16] = (int8_t)-128;
        if (ch == otherCh) {
            s.m[t][2][p % 16] = (int8_t)k;
        } else {
            const bool fromX = green ? ch != 1 : ch == 1;
            s.m[t][k / 8][p % 16] = (int8_t)(2 * (k % 8) + (fromX ? 1 : 0));
        }
    }
    return s;
}
template <bool RedRow, bool GreenEven>
constexpr PairMasks kPairMasks = MakePairMasks(RedRow, GreenEven);

// The 512-bit interleave: output part k (16 bytes) of output vector t takes its
// pixels from source lane kLanes512[t][k] (the lanes the shuffle_i64x2 immediates
// 0x40, 0xA5 and 0xFE move there).
constexpr int kLanes512[3][4] = {{0, 0, 0, 1}, {1, 1, 2, 2}, {2, 3, 3, 3}};

struct ShufMasks512 {
    alignas(64) int8_t m[3][3][64];  // [output vector][source channel B,G,R][byte]
};

constexpr ShufMasks512 MakeShufMasks512() {
    ShufMasks512 s{};
    for (int t = 0; t < 3; ++t)
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < 64; ++k) {
                const int pos = 64 * t + k;  // byte of the 192-byte output
                const int pixel = pos / 3 - 16 * kLanes512[t][k / 16];
                s.m[t][ch][k] = (pos % 3 == ch) ? (int8_t)pixel : (int8_t)-128;
            }
    return s;
}
constexpr ShufMasks512 kShuf512 = MakeShufMasks512();

// ----- SSE2, what every x86-64 has: 16 pixels per step; the baseline build -----
// SSE4.1's byte blend and SSSE3's byte shuffle and byte multiply-add are missing:
// the blend is a mask and its complement, the B, G, R bytes are interleaved by
// masks and shifts at ever wider elements, and the luma is summed in 16-bit lanes.
namespace sse2 {

struct Ops {
    using V = __m128i;
    static constexpr int N = 16;
    static constexpr unsigned kAlign = 16;  // what a streaming store needs
    static VRS_INLINE V Load(const uint8_t* p) { return _mm_loadu_si128((const V*)p); }
    static VRS_INLINE void Store(uint8_t* p, V v) { _mm_storeu_si128((V*)p, v); }
    // Around the cache: p on a kAlign boundary.
    static VRS_INLINE void Stream(uint8_t* p, V v) { _mm_stream_si128((V*)p, v); }
    // Streamed stores are seen by other threads only after this.
    static VRS_INLINE void Fence() { _mm_sfence(); }
    static VRS_INLINE V Avg(V a, V b) { return _mm_avg_epu8(a, b); }
    static VRS_INLINE V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static VRS_INLINE V Or(V a, V b) { return _mm_or_si128(a, b); }
    static VRS_INLINE V And(V a, V b) { return _mm_and_si128(a, b); }
    static VRS_INLINE V Sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static VRS_INLINE V Ones() { return _mm_set1_epi8(1); }
    // Lane j of a step holds a pixel of the parity of 1 + j: green1 says whether
    // the even lanes are green.
    struct M {
        bool greenEven;
    };
    static VRS_INLINE M GreenLanes(bool green1) { return {green1}; }
    // b in the green lanes, else a (the rows of this build take each byte from its
    // site's value instead: kLumaBySite, kBGRBySite).
    static VRS_INLINE V Blend(M m, V a, V b) {
        const V even = _mm_set1_epi16((short)0x00FF);
        const V mask = m.greenEven ? even : _mm_slli_epi16(even, 8);
        return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
    }
    static constexpr bool kLumaBySite = true, kBGRBySite = true;
    static VRS_INLINE V Lo(V x) { return _mm_and_si128(x, _mm_set1_epi16(0x00FF)); }
    static VRS_INLINE V Hi(V x) { return _mm_srli_epi16(x, 8); }
    // Three sequences a, b, c of elements, each element two of the next
    // narrower size (its low half first): the interleave a0 b0 c0 a1 b1 c1 ...
    // of the narrower elements is the interleave of these wider ones. `lo`
    // masks the low half of each wider element; Shl/Shr shift by that half.
    template <V (*Shl)(V), V (*Shr)(V)>
    static VRS_INLINE void Widen(V lo, V& a, V& b, V& c) {
        const V wa = _mm_or_si128(_mm_and_si128(a, lo), Shl(b));                   // a0 b0
        const V wb = _mm_or_si128(_mm_and_si128(c, lo), _mm_andnot_si128(lo, a));  // c0 a1
        const V wc = _mm_or_si128(Shr(b), _mm_andnot_si128(lo, c));                // b1 c1
        a = wa, b = wb, c = wc;
    }
    static VRS_INLINE V Shl8(V v) { return _mm_slli_epi16(v, 8); }
    static VRS_INLINE V Shr8(V v) { return _mm_srli_epi16(v, 8); }
    static VRS_INLINE V Shl16(V v) { return _mm_slli_epi32(v, 16); }
    static VRS_INLINE V Shr16(V v) { return _mm_srli_epi32(v, 16); }
    static VRS_INLINE V Shl32(V v) { return _mm_slli_epi64(v, 32); }
    static VRS_INLINE V Shr32(V v) { return _mm_srli_epi64(v, 32); }
    // The byte pairs b0 g0, r0 b1, g1 r1 of the even and odd pixels, each byte taken
    // from its own vector: the first level of the interleave, and the blend too.
    static VRS_INLINE void Pairs(V Be, V Ge, V Re, V Bo, V Go, V Ro, V& a, V& b, V& c) {
        const V lo = _mm_set1_epi16(0x00FF);
        a = _mm_or_si128(_mm_and_si128(Be, lo), Shl8(Ge));
        b = _mm_or_si128(_mm_and_si128(Re, lo), _mm_andnot_si128(lo, Bo));
        c = _mm_or_si128(Shr8(Go), _mm_andnot_si128(lo, Ro));
    }
    // Byte pairs -> the 48 bytes B G R B G R ... in o[0], o[1], o[2].
    static VRS_INLINE void InterleavePairs(V a, V b, V c, V o[3]) {
        Widen<Shl16, Shr16>(_mm_set1_epi32(0x0000FFFF), a, b, c);
        Widen<Shl32, Shr32>(_mm_set1_epi64x(0x00000000FFFFFFFFll), a, b, c);
        o[0] = _mm_unpacklo_epi64(a, b);
        o[1] = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(a), _mm_castsi128_pd(c)));
        o[2] = _mm_unpackhi_epi64(b, c);
    }
    // 16 pixels of B, G, R -> the 48 bytes B G R B G R ... in o[0], o[1], o[2].
    static VRS_INLINE void Interleave(V B, V G, V R, V o[3]) {
        V a, b, c;
        Pairs(B, G, R, B, G, R, a, b, c);
        InterleavePairs(a, b, c, o);
    }
    // A green site takes G = c, its row's colour h and the other v; a red or blue
    // site its own colour c, G = cross and the other diag.
    template <bool RedRow, bool GreenEven>
    static VRS_INLINE void InterleaveSites(V c, V h, V v, V cross, V diag, V o[3]) {
        const V Ge = GreenEven ? c : cross, Go = GreenEven ? cross : c;
        const V owne = GreenEven ? h : c, owno = GreenEven ? c : h;
        const V othere = GreenEven ? v : diag, othero = GreenEven ? diag : v;
        V a, b, cc;
        Pairs(RedRow ? othere : owne, Ge, RedRow ? owne : othere, RedRow ? othero : owno, Go,
              RedRow ? owno : othero, a, b, cc);
        InterleavePairs(a, b, cc, o);
    }
    static VRS_INLINE void StoreBGR(uint8_t* o, const V v[3]) {
        for (int t = 0; t < 3; ++t) Store(o + 16 * t, v[t]);
    }
    static VRS_INLINE void StreamBGR(uint8_t* o, const V v[3]) {
        for (int t = 0; t < 3; ++t) Stream(o + 16 * t, v[t]);
    }
    // (306 R + 601 G + 117 B) >> 10 in 16-bit lanes: the sum is 256 (R + 2 G) + L
    // with L = 50 R + 89 G + 117 B (at most 65280), so the luma is
    // (R + 2 G + (L >> 8)) >> 2.
    // The compiler would turn a multiply by a known constant into several shifts and adds.
    static VRS_INLINE V Opaque(V v) {
        __asm__("" : "+x"(v));
        return v;
    }
    static VRS_INLINE V LumaHalf(V r, V g, V b) {
        const V l = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, Opaque(_mm_set1_epi16(50))),
                                                _mm_mullo_epi16(g, Opaque(_mm_set1_epi16(89)))),
                                  _mm_mullo_epi16(b, Opaque(_mm_set1_epi16(117))));
        const V t = _mm_add_epi16(_mm_add_epi16(r, g), g);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(l, 8)), 2);
    }
    static VRS_INLINE V Luma(V R, V G, V B) {
        const V z = _mm_setzero_si128();
        return _mm_packus_epi16(
            LumaHalf(_mm_unpacklo_epi8(R, z), _mm_unpacklo_epi8(G, z), _mm_unpacklo_epi8(B, z)),
            LumaHalf(_mm_unpackhi_epi8(R, z), _mm_unpackhi_epi8(G, z), _mm_unpackhi_epi8(B, z)));
    }
    // The luma of the green lanes and of the others, each from its site's values, in
    // the 16-bit lanes of even and odd pixels.
    template <bool RedRow, bool GreenEven>
    static VRS_INLINE V LumaSites(V c, V h, V v, V cross, V diag) {
        const auto green = [](V x) { return GreenEven ? Lo(x) : Hi(x); };
        const auto other = [](V x) { return GreenEven ? Hi(x) : Lo(x); };
        const V gc = green(c), gh = green(h), gv = green(v);
        const V nc = other(c), nx = other(cross), nd = other(diag);
        const V yg = RedRow ? LumaHalf(gh, gc, gv) : LumaHalf(gv, gc, gh);
        const V yn = RedRow ? LumaHalf(nc, nx, nd) : LumaHalf(nd, nx, nc);
        return GreenEven ? _mm_or_si128(yg, Shl8(yn)) : _mm_or_si128(yn, Shl8(yg));
    }
};

#include "VRSBayerRows.inc"

}  // namespace sse2

// ----- SSE4.1: 16 pixels per step -----
// SSE2's operations, with the byte blend and the byte shuffle the newer sets have.
VRS_TARGET_PUSH("sse4.1")
namespace sse4 {

// The rows of this build take each byte from its site's value, as SSE2's do,
// but pair and place the bytes with SSSE3's byte multiply-add and byte shuffle.
struct SitePairs {
    using V = __m128i;
    static VRS_INLINE V Odd() { return _mm_set1_epi16((short)0xFF00); }  // b's bytes in blendv(a, b, Odd())
    // Two blends and one interleave of byte pairs leave three sources for each
    // output vector where blended colours leave three blends and nine shuffles:
    // 15 operations for 16 pixels against 18.
    template <bool RedRow, bool GreenEven>
    static VRS_INLINE void Interleave(V c, V h, V v, V cross, V diag, V o[3]) {
        const V odd = Odd();
        const V X = GreenEven ? _mm_blendv_epi8(h, cross, odd) : _mm_blendv_epi8(cross, h, odd);
        const V Y = GreenEven ? _mm_blendv_epi8(v, diag, odd) : _mm_blendv_epi8(diag, v, odd);
        const V lo = _mm_unpacklo_epi8(c, X), hi = _mm_unpackhi_epi8(c, X);
        const auto& k = kPairMasks<RedRow, GreenEven>.m;
        const auto shuf = [](V x, const int8_t* m) { return _mm_shuffle_epi8(x, _mm_load_si128((const V*)m)); };
        o[0] = _mm_or_si128(shuf(lo, k[0][0]), shuf(Y, k[0][2]));
        o[1] = _mm_or_si128(_mm_or_si128(shuf(lo, k[1][0]), shuf(hi, k[1][1])), shuf(Y, k[1][2]));
        o[2] = _mm_or_si128(shuf(hi, k[2][1]), shuf(Y, k[2][2]));
    }
};

}  // namespace sse4
VRS_TARGET_POP

VRS_TARGET_PUSH("sse4.1")
namespace sse4 {

struct Ops : sse2::Ops {
    // Both kinds of row take each byte from its site's value: the B, G, R bytes by
    // SitePairs, the luma by byte pairs (PairLuma, with SSSE3's byte multiply-add).
    static constexpr bool kBGRBySite = true, kLumaPairs = true;
    // a's even bytes and b's odd ones
    static VRS_INLINE V OddBytes(V a, V b) { return _mm_blendv_epi8(a, b, SitePairs::Odd()); }
    // The products of the byte pairs with the weights lo, hi, summed in 16 bits.
    static VRS_INLINE V MulAdd(V bytes, int lo, int hi) {
        return _mm_maddubs_epi16(bytes, _mm_set1_epi16((short)(lo | (hi << 8))));
    }
    static VRS_INLINE V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    template <int n>
    static VRS_INLINE V Shr16(V a) { return _mm_srli_epi16(a, n); }
    template <int n>
    static VRS_INLINE V Shl16(V a) { return _mm_slli_epi16(a, n); }
    template <bool RedRow, bool GreenEven>
    static VRS_INLINE void InterleaveSites(V c, V h, V v, V cross, V diag, V o[3]) {
        SitePairs::Interleave<RedRow, GreenEven>(c, h, v, cross, diag, o);
    }
};

#include "VRSBayerRows.inc"

}  // namespace sse4
VRS_TARGET_POP

// ----- AVX2: 32 pixels per step -----
VRS_TARGET_PUSH("avx2")
namespace avx2 {

struct Ops {
    using V = __m256i;
    using M = __m256i;
    static constexpr int N = 32;
    static constexpr unsigned kAlign = 32;
    static constexpr bool kBGRBySite = false;
    static VRS_INLINE V Load(const uint8_t* p) { return _mm256_loadu_si256((const V*)p); }
    static VRS_INLINE void Store(uint8_t* p, V v) { _mm256_storeu_si256((V*)p, v); }
    static VRS_INLINE void Stream(uint8_t* p, V v) { _mm256_stream_si256((V*)p, v); }
    static VRS_INLINE void Fence() { _mm_sfence(); }
    static VRS_INLINE V Avg(V a, V b) { return _mm256_avg_epu8(a, b); }
    static VRS_INLINE V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static VRS_INLINE V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static VRS_INLINE V And(V a, V b) { return _mm256_and_si256(a, b); }
    static VRS_INLINE V Sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    static VRS_INLINE V Ones() { return _mm256_set1_epi8(1); }
    static VRS_INLINE V Blend(M m, V a, V b) { return _mm256_blendv_epi8(a, b, m); }
    static VRS_INLINE M GreenLanes(bool green1) {
        const V even = _mm256_set1_epi16((short)0x00FF);
        return green1 ? even : _mm256_slli_epi16(even, 8);
    }
    // 32 pixels of B, G, R -> 96 bytes B G R B G R ... in o[0], o[1], o[2]
    static VRS_INLINE void Interleave(V B, V G, V R, V o[3]) {
        V y[3];
        for (int t = 0; t < 3; ++t) {
            const V b = _mm256_shuffle_epi8(B, _mm256_load_si256((const V*)kShuf.m[t][0]));
            const V g = _mm256_shuffle_epi8(G, _mm256_load_si256((const V*)kShuf.m[t][1]));
            const V r = _mm256_shuffle_epi8(R, _mm256_load_si256((const V*)kShuf.m[t][2]));
            y[t] = _mm256_or_si256(_mm256_or_si256(b, g), r);
        }
        // y[t] = [lane0 part t | lane1 part t]; memory order: 0:0 0:1 0:2 1:0 1:1 1:2
        o[0] = _mm256_permute2x128_si256(y[0], y[1], 0x20);
        o[1] = _mm256_permute2x128_si256(y[2], y[0], 0x30);
        o[2] = _mm256_permute2x128_si256(y[1], y[2], 0x31);
    }
    static VRS_INLINE void StoreBGR(uint8_t* o, const V v[3]) {
        for (int t = 0; t < 3; ++t) Store(o + 32 * t, v[t]);
    }
    static VRS_INLINE void StreamBGR(uint8_t* o, const V v[3]) {
        for (int t = 0; t < 3; ++t) Stream(o + 32 * t, v[t]);
    }
    // The luma by byte pairs (PairLuma), as SSE4's.
    static constexpr bool kLumaPairs = true;
    static VRS_INLINE V OddBytes(V a, V b) { return _mm256_blendv_epi8(a, b, _mm256_set1_epi16((short)0xFF00)); }
    static VRS_INLINE V MulAdd(V bytes, int lo, int hi) {
        return _mm256_maddubs_epi16(bytes, _mm256_set1_epi16((short)(lo | (hi << 8))));
    }
    static VRS_INLINE V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    template <int n>
    static VRS_INLINE V Shr16(V a) { return _mm256_srli_epi16(a, n); }
    template <int n>
    static VRS_INLINE V Shl16(V a) { return _mm256_slli_epi16(a, n); }
};

#include "VRSBayerRows.inc"

}  // namespace avx2
VRS_TARGET_POP

// ----- AVX-512BW: 64 pixels per step -----
VRS_TARGET_PUSH("avx512bw")
namespace avx512 {

// GCC 12 takes the unmasked forms of a few AVX-512 intrinsics (their
// "undefined" merge source) for uninitialised reads; the zero-masked form with
// every lane enabled is the same instruction without the false warning.

struct Ops {
    using V = __m512i;
    using M = __mmask64;
    static constexpr int N = 64;
    static constexpr unsigned kAlign = 64;
    static constexpr bool kBGRBySite = false;
    // Two 32-byte halves: an unaligned 64-byte load always spans two cache lines,
    // and on Zen 5 such loads made the rows 2.6 times slower from memory (4.0
    // against 1.55 ms for 26 MP of grey), slower than the 256-bit rows.
    static VRS_INLINE V Load(const uint8_t* p) {
        const V lo =
            _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), _mm256_loadu_si256((const __m256i*)p), 0);
        return _mm512_maskz_inserti64x4(0xFF, lo, _mm256_loadu_si256((const __m256i*)(p + 32)), 1);
    }
    static VRS_INLINE void Store(uint8_t* p, V v) { _mm512_storeu_si512((void*)p, v); }
    static VRS_INLINE void Stream(uint8_t* p, V v) { _mm512_stream_si512((__m512i*)p, v); }
    static VRS_INLINE void Fence() { _mm_sfence(); }
    static VRS_INLINE V Avg(V a, V b) { return _mm512_avg_epu8(a, b); }
    static VRS_INLINE V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    static VRS_INLINE V Or(V a, V b) { return _mm512_or_si512(a, b); }
    static VRS_INLINE V And(V a, V b) { return _mm512_and_si512(a, b); }
    static VRS_INLINE V Sub(V a, V b) { return _mm512_sub_epi8(a, b); }
    static VRS_INLINE V Ones() { return _mm512_set1_epi8(1); }
    static VRS_INLINE V Blend(M m, V a, V b) { return _mm512_mask_blend_epi8(m, a, b); }
    static VRS_INLINE M GreenLanes(bool green1) {
        return green1 ? (M)0x5555555555555555ull : (M)0xAAAAAAAAAAAAAAAAull;
    }
    // The luma by byte pairs (PairLuma), as SSE4's.
    static constexpr bool kLumaPairs = true;
    static VRS_INLINE V OddBytes(V a, V b) { return _mm512_mask_blend_epi8((M)0xAAAAAAAAAAAAAAAAull, a, b); }
    static VRS_INLINE V MulAdd(V bytes, int lo, int hi) {
        return _mm512_maddubs_epi16(bytes, _mm512_set1_epi16((short)(lo | (hi << 8))));
    }
    static VRS_INLINE V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    template <int n>
    static VRS_INLINE V Shr16(V a) { return _mm512_maskz_srli_epi16(~0u, a, n); }
    template <int n>
    static VRS_INLINE V Shl16(V a) { return _mm512_maskz_slli_epi16(~0u, a, n); }
    // 64 pixels of B, G, R -> 192 bytes B G R B G R ... in o[0], o[1], o[2]. Each
    // 16-byte part of the output holds the bytes of at most six neighbouring pixels,
    // all inside one 16-pixel lane of the sources: the sources' lanes are first
    // moved under the parts that need them (kLanes512), then shuffled in place.
    static VRS_INLINE void Interleave(V B, V G, V R, V o[3]) {
        o[0] = Part<0x40>(B, G, R, 0);
        o[1] = Part<0xA5>(B, G, R, 1);
        o[2] = Part<0xFE>(B, G, R, 2);
    }
    template <int Lanes>
    static VRS_INLINE V Part(V B, V G, V R, int t) {
        const V b = _mm512_shuffle_epi8(_mm512_maskz_shuffle_i64x2(0xFF, B, B, Lanes), Mask(t, 0));
        const V g = _mm512_shuffle_epi8(_mm512_maskz_shuffle_i64x2(0xFF, G, G, Lanes), Mask(t, 1));
        const V r = _mm512_shuffle_epi8(_mm512_maskz_shuffle_i64x2(0xFF, R, R, Lanes), Mask(t, 2));
        return _mm512_or_si512(_mm512_or_si512(b, g), r);
    }
    static VRS_INLINE V Mask(int t, int ch) { return _mm512_load_si512((const void*)kShuf512.m[t][ch]); }
    static VRS_INLINE void StoreBGR(uint8_t* o, const V v[3]) {
        for (int t = 0; t < 3; ++t) Store(o + 64 * t, v[t]);
    }
    static VRS_INLINE void StreamBGR(uint8_t* o, const V v[3]) {
        for (int t = 0; t < 3; ++t) Stream(o + 64 * t, v[t]);
    }
};

#include "VRSBayerRows.inc"

}  // namespace avx512
VRS_TARGET_POP
#endif  // VRS_IMG_X86

#if defined(__aarch64__)
// ----- NEON (every aarch64 has it): 16 pixels per step; the baseline build there -----
namespace neon {

struct Ops {
    using V = uint8x16_t;
    using M = uint8x16_t;
    static constexpr int N = 16;
    static constexpr unsigned kAlign = 1;  // no streaming stores: every output goes through the cache
    static constexpr bool kLumaBySite = false, kBGRBySite = false;
    static VRS_INLINE V Load(const uint8_t* p) { return vld1q_u8(p); }
    static VRS_INLINE void Store(uint8_t* p, V v) { vst1q_u8(p, v); }
    static VRS_INLINE void Stream(uint8_t* p, V v) { vst1q_u8(p, v); }
    static VRS_INLINE void Fence() {}
    static VRS_INLINE V Avg(V a, V b) { return vrhaddq_u8(a, b); }
    static VRS_INLINE V Xor(V a, V b) { return veorq_u8(a, b); }
    static VRS_INLINE V Or(V a, V b) { return vorrq_u8(a, b); }
    static VRS_INLINE V And(V a, V b) { return vandq_u8(a, b); }
    static VRS_INLINE V Sub(V a, V b) { return vsubq_u8(a, b); }
    static VRS_INLINE V Ones() { return vdupq_n_u8(1); }
    static VRS_INLINE V Blend(M m, V a, V b) { return vbslq_u8(m, b, a); }
    // Lane j holds pixel 1 + 16k + j: green for even j when pixel 1 is green.
    static VRS_INLINE M GreenLanes(bool green1) {
        return vreinterpretq_u8_u16(vdupq_n_u16(green1 ? 0x00FF : 0xFF00));
    }
    // vst3q_u8 interleaves as it stores.
    static VRS_INLINE void Interleave(V B, V G, V R, V o[3]) { o[0] = B, o[1] = G, o[2] = R; }
    static VRS_INLINE void StoreBGR(uint8_t* o, const V v[3]) {
        vst3q_u8(o, (uint8x16x3_t){{v[0], v[1], v[2]}});
    }
    static VRS_INLINE void StreamBGR(uint8_t* o, const V v[3]) { StoreBGR(o, v); }
    // (306 R + 601 G + 117 B) >> 10 of four pixels, in 32-bit lanes.
    static VRS_INLINE uint16x4_t Luma4(uint16x4_t r, uint16x4_t g, uint16x4_t b) {
        return vshrn_n_u32(vmlal_n_u16(vmlal_n_u16(vmull_n_u16(r, 306), g, 601), b, 117), 10);
    }
    static VRS_INLINE uint8x8_t Luma8(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
        const uint16x8_t r16 = vmovl_u8(r), g16 = vmovl_u8(g), b16 = vmovl_u8(b);
        const uint16x4_t lo = Luma4(vget_low_u16(r16), vget_low_u16(g16), vget_low_u16(b16));
        const uint16x4_t hi = Luma4(vget_high_u16(r16), vget_high_u16(g16), vget_high_u16(b16));
        return vmovn_u16(vcombine_u16(lo, hi));  // at most 255: nothing to saturate
    }
    static VRS_INLINE V Luma(V R, V G, V B) {
        return vcombine_u8(Luma8(vget_low_u8(R), vget_low_u8(G), vget_low_u8(B)),
                           Luma8(vget_high_u8(R), vget_high_u8(G), vget_high_u8(B)));
    }
};

#include "VRSBayerRows.inc"

}  // namespace neon
#endif  // __aarch64__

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
    VRSWorkerPool::Instance().ParallelForBalanced(1, h - 1, kMinBandRows, band);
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

// A converter with whole-frame vector kernels and a scalar row kernel: the
// vector kernels write every byte, border included, in one pass, streaming it
// around the cache when the frame would not stay there anyway; the scalar rows
// write the interior and the border is copied in afterwards.
// frame(s) gives the frame kernel of build s (a null one for the portable build).
template <typename Frame, typename ScalarRow>
int Dispatch(const uint8_t* bayer, uint8_t* out, int w, int h, int filter, int channels, Frame frame,
             ScalarRow row) {
    Layout L;
    if (const int rc = Check(bayer, out, w, h, filter, L)) return rc;
    init_bayer();
    const size_t pixels = (size_t)w * h;
    const bool stream = VrsImagingStreams(pixels * channels, pixels);
    const auto kernel = frame(VrsImagingSimd());
    auto band = [&](int y0, int y1) {
        if (kernel) return kernel(bayer, out, w, h, L, y0, y1, stream);
        ForRows(bayer, w, L, y0, y1, row);
    };
    ForInteriorBands(h, band);
    if (!kernel) CopyBorders<uint8_t>(out, w, h, channels, true, true);
    return kSuccess;
}

using FrameFn = void (*)(const uint8_t*, uint8_t*, int, int, const Layout&, int, int, bool);

FrameFn FrameBGRFor(VrsSimd s) {
    switch (s) {
#if VRS_IMG_X86
        case VrsSimd::Avx512:
            return avx512::FrameBGR;
        case VrsSimd::Avx2:
            return avx2::FrameBGR;
        case VrsSimd::Sse4:
            return sse4::FrameBGR;
        case VrsSimd::Baseline:
            return sse2::FrameBGR;
#elif defined(__aarch64__)
        case VrsSimd::Baseline:
            return neon::FrameBGR;
#endif
        default:
            return nullptr;
    }
}

FrameFn FrameMonoFor(VrsSimd s) {
    switch (s) {
#if VRS_IMG_X86
        case VrsSimd::Avx512:
            return avx512::FrameMono;
        case VrsSimd::Avx2:
            return avx2::FrameMono;
        case VrsSimd::Sse4:
            return sse4::FrameMono;
        case VrsSimd::Baseline:
            return sse2::FrameMono;
#elif defined(__aarch64__)
        case VrsSimd::Baseline:
            return neon::FrameMono;
#endif
        default:
            return nullptr;
    }
}

}  // namespace

int dc1394_bayer_Bilinear(const uint8_t* bayer, uint8_t* bgr, int w, int h, int filter) {
    return Dispatch(bayer, bgr, w, h, filter, 3, FrameBGRFor,
                    [&](const uint8_t* u, const uint8_t* c, const uint8_t* d, int y, bool red, bool g1) {
                        RowBGRScalar(u, c, d, bgr + (size_t)y * w * 3, 1, w - 1, red, g1);
                    });
}

int dc1394_bayer_Bilinear_Mono8(const uint8_t* bayer, uint8_t* grey, int w, int h, int filter) {
    return Dispatch(bayer, grey, w, h, filter, 1, FrameMonoFor,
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
