#include "ZRN_NoiseRemoval.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "VRSImgSimd.h"
#include "VRSWorkerPool.h"

#if VRS_IMG_X86
#include <immintrin.h>
#endif

// Implementation note. The colour case is defined as three passes,
// plane 1, plane 2, plane 3, each with its own median buffer, histogram,
// threshold and correction. The planes are disjoint and a plane's medians
// read only that plane's pixels, so the result is the same when the medians
// of all three planes are found in one pass over the image rows: that lets the
// median be computed with the same instructions for every pixel of a row
// (the neighbourhood shape is picked per column parity by a blend), which is
// what the vectoriser needs. The medians are therefore kept in the caller's
// work buffer in image layout (rows x cols, within maxRows x maxCols), and
// there is one histogram per plane.
//
// The threshold of a plane is the largest v whose count of deviations >= v
// exceeds N (or 1). Only histogram entries at or above it are ever read, so
// the 3x3 pass counts only deviations >= L for a bound L <= threshold: L is
// taken from a sample of rows (1 in 16 row pairs), and the full pass checks
// it: when more than N deviations are >= L, the threshold is >= L and every
// entry ThrCalc reads is exact; otherwise the plane's full histogram is built
// from the stored medians (exact, slower, and rare). This keeps one
// increment per pixel, a store-to-load chain the processor cannot overlap,
// out of the pass: the deviations are compared eight or sixteen at a time and
// only the few above L are counted one by one.

namespace ZRN_NoiseRemoval {

namespace {

// Bands of at least this many rows go to the worker pool.
constexpr int kMinBandRows = 32;

template <class T>
VRS_INLINE T Min(T a, T b) {
    return a < b ? a : b;
}
template <class T>
VRS_INLINE T Max(T a, T b) {
    return a < b ? b : a;
}
template <class T>
VRS_INLINE void CmpSwap(T& a, T& b) {
    const T lo = Min(a, b), hi = Max(a, b);
    a = lo;
    b = hi;
}
template <class T>
VRS_INLINE T Med3(T a, T b, T c) {
    return Max(Min(a, b), Min(Max(a, b), c));
}

// Exact median of nine values given as three columns (a, b, c): sort each
// column, then median(max of the minima, median of the medians, min of the
// maxima).
template <class T>
VRS_INLINE T Med9(T a0, T b0, T c0, T a1, T b1, T c1, T a2, T b2, T c2) {
    CmpSwap(a0, b0), CmpSwap(b0, c0), CmpSwap(a0, b0);
    CmpSwap(a1, b1), CmpSwap(b1, c1), CmpSwap(a1, b1);
    CmpSwap(a2, b2), CmpSwap(b2, c2), CmpSwap(a2, b2);
    const T lo = Max(Max(a0, a1), a2);
    const T hi = Min(Min(c0, c1), c2);
    const T mid = Med3(b0, b1, b2);
    return Med3(lo, mid, hi);
}

// ----- row kernels, built for baseline x86-64 and for AVX2 -----

// Row kernels work on chunks of at most kChunk pixels: the sorted columns
// (Sqrt3) of a chunk are computed once into small arrays on the stack, and
// each median combines the three columns it needs (Median3x3Calc), so every
// column is sorted once, not three times.
constexpr int kChunk = 512;

// Alternating blend masks: v[i] is all ones for odd i.
template <class T>
struct OddMask {
    struct Table {
        alignas(32) T v[kChunk + 8];
    };
    static constexpr Table Make() {
        Table t{};
        for (int i = 0; i < kChunk + 8; ++i) t.v[i] = (i & 1) ? (T) ~(T)0 : (T)0;
        return t;
    }
    static constexpr Table kTable = Make();
};

// Median of every x in [x0, x1) from sorted columns lo/mid/hi, where the
// columns of pixel x are at k - s, k, k + s (k = x - x0 + s).
template <class T>
VRS_INLINE void CombineColumns(const T* __restrict lo, const T* __restrict mid, const T* __restrict hi,
                               uint16_t* __restrict m, int n, int s) {
    for (int i = 0; i < n; ++i) {
        const int k = i + s;
        const T a = Max(Max(lo[k - s], lo[k]), lo[k + s]);
        const T b = Med3(mid[k - s], mid[k], mid[k + s]);
        const T c = Min(Min(hi[k - s], hi[k]), hi[k + s]);
        m[i] = Med3(a, b, c);
    }
}

// Mono: 3x3 neighbourhood of the image, rows u, c, d; x in [x0, x1),
// x1 - x0 <= kChunk.
template <class T>
VRS_INLINE void MedRowMonoK(const T* __restrict u, const T* __restrict c, const T* __restrict d,
                            uint16_t* __restrict m, int x0, int x1) {
    T lo[kChunk + 2], mid[kChunk + 2], hi[kChunk + 2];
    const int n = x1 - x0;
    for (int k = 0; k < n + 2; ++k) {
        const int x = x0 - 1 + k;
        T a = u[x], b = c[x], e = d[x];
        CmpSwap(a, b), CmpSwap(b, e), CmpSwap(a, b);
        lo[k] = a, mid[k] = b, hi[k] = e;
    }
    CombineColumns<T>(lo, mid, hi, m + x0, n, 1);
}

// Colour: the plane neighbourhood of pixel x is the three columns at x-2, x,
// x+2 of (up(x'), c[x'], down(x')), where up/down come from `ue`/`de` for even
// x' and from `uo`/`do_` for odd x' (pointers already offset for the row's
// parity by the caller). x1 - x0 <= kChunk.
template <class T>
VRS_INLINE void MedRowColourK(const T* __restrict ue, const T* __restrict uo, const T* __restrict c,
                              const T* __restrict de, const T* __restrict do_, uint16_t* __restrict m, int x0,
                              int x1) {
    T lo[kChunk + 4], mid[kChunk + 4], hi[kChunk + 4];
    const int n = x1 - x0;
    // odd[k] is all ones where x0 - 2 + k is odd (a constant table, so the
    // vectoriser streams the blend mask instead of computing it).
    const T* __restrict odd = OddMask<T>::kTable.v + (x0 & 1);
    for (int k = 0; k < n + 4; ++k) {
        const int x = x0 - 2 + k;
        // Both candidates are loaded and blended: no control flow in the loop.
        const T mask = odd[k];
        T a = (T)((uo[x] & mask) | (ue[x] & (T)~mask));
        T b = c[x];
        T e = (T)((do_[x] & mask) | (de[x] & (T)~mask));
        CmpSwap(a, b), CmpSwap(b, e), CmpSwap(a, b);
        lo[k] = a, mid[k] = b, hi[k] = e;
    }
    CombineColumns<T>(lo, mid, hi, m + x0, n, 2);
}

// Correction of [0, n): pixel x is replaced by its median when
// |median - pixel| > threshold of its column parity. Returns the count.
template <class T>
VRS_INLINE int CorrectRowK(T* __restrict p, const uint16_t* __restrict m, int n, unsigned thrEven,
                           unsigned thrOdd) {
    int count = 0;
    for (int x = 0; x < n; ++x) {
        const unsigned med = m[x], pix = p[x];
        const unsigned dev = med > pix ? med - pix : pix - med;
        const unsigned thr = (x & 1) ? thrOdd : thrEven;
        const bool fix = dev > thr;
        p[x] = (T)(fix ? med : pix);
        count += fix;
    }
    return count;
}

// Deviations above the bound of one chunk (at most kChunk pixels): packed
// into a short list, each entry (column parity << 16 | deviation), then
// counted in a tight loop (Flush), where the increments of scattered
// histogram entries overlap in the processor instead of each waiting behind
// a mispredicted branch of the scan.
struct HitList {
    uint32_t* buf;  // kChunk + 16 entries
    int n;
    int32_t* base;    // the histograms; an entry is an index into them
    uint32_t off[2];  // per column parity: offset of that plane's histogram
    void Flush() {
        // Locals: the histogram stores cannot alias them.
        const uint32_t* const b = buf;
        int32_t* const h = base;
        const int count = n;
        for (int i = 0; i < count; ++i) ++h[b[i]];
        n = 0;
    }
};

// Portable form: one test per pixel, x in [x0, x1).
template <class T>
VRS_INLINE void HitsRowK(const T* c, const uint16_t* m, int x0, int x1, unsigned lm1Even, unsigned lm1Odd,
                         HitList* list) {
    for (int x = x0; x < x1; ++x) {
        const unsigned med = m[x], pix = c[x];
        const unsigned dev = med > pix ? med - pix : pix - med;
        if (dev > ((x & 1) ? lm1Odd : lm1Even)) ++list->base[list->off[x & 1] + dev];
    }
}

// One build of a row kernel: NAME##SFX, compiled for target TGT (empty for the
// baseline). The x86-64 builds exist only there.
#define VRS_ROWFN_AT(TGT, SFX, NAME, T, PARAMS, ARGS, RET) \
    TGT RET NAME##SFX PARAMS {                             \
        return NAME##K<T> ARGS;                            \
    }
#if VRS_IMG_X86
#define VRS_ROWFN_NARROW(...) \
    VRS_ROWFN_AT(, _base, __VA_ARGS__) VRS_ROWFN_AT(VRS_TARGET_SSE4, _sse4, __VA_ARGS__)
#define VRS_ROWFN(...)            \
    VRS_ROWFN_NARROW(__VA_ARGS__) \
    VRS_ROWFN_AT(VRS_TARGET_AVX2, _avx2, __VA_ARGS__) VRS_ROWFN_AT(VRS_TARGET_AVX512, _avx512, __VA_ARGS__)
#else
#define VRS_ROWFN_NARROW(...) VRS_ROWFN_AT(, _base, __VA_ARGS__)
#define VRS_ROWFN(...) VRS_ROWFN_AT(, _base, __VA_ARGS__)
#endif

// Every build of the kernels the vectoriser builds alone...
VRS_ROWFN(MedRowMono, uint16_t,
          (const uint16_t* u, const uint16_t* c, const uint16_t* d, uint16_t* m, int a, int b),
          (u, c, d, m, a, b), void)
VRS_ROWFN(MedRowMono, uint8_t,
          (const uint8_t* u, const uint8_t* c, const uint8_t* d, uint16_t* m, int a, int b),
          (u, c, d, m, a, b), void)
VRS_ROWFN(MedRowColour, uint16_t,
          (const uint16_t* ue, const uint16_t* uo, const uint16_t* c, const uint16_t* de, const uint16_t* dO,
           uint16_t* m, int a, int b),
          (ue, uo, c, de, dO, m, a, b), void)
VRS_ROWFN(MedRowColour, uint8_t,
          (const uint8_t* ue, const uint8_t* uo, const uint8_t* c, const uint8_t* de, const uint8_t* dO,
           uint16_t* m, int a, int b),
          (ue, uo, c, de, dO, m, a, b), void)
// ...and the two narrower builds of those with a hand-written AVX2 form.
VRS_ROWFN_NARROW(CorrectRow, uint16_t, (uint16_t * p, const uint16_t* m, int n, unsigned te, unsigned to),
                 (p, m, n, te, to), int)
VRS_ROWFN_NARROW(CorrectRow, uint8_t, (uint8_t * p, const uint16_t* m, int n, unsigned te, unsigned to),
                 (p, m, n, te, to), int)
VRS_ROWFN_NARROW(HitsRow, uint16_t,
                 (const uint16_t* c, const uint16_t* m, int a, int b, unsigned le, unsigned lo, HitList* l),
                 (c, m, a, b, le, lo, l), void)
VRS_ROWFN_NARROW(HitsRow, uint8_t,
                 (const uint8_t* c, const uint16_t* m, int a, int b, unsigned le, unsigned lo, HitList* l),
                 (c, m, a, b, le, lo, l), void)
#undef VRS_ROWFN
#undef VRS_ROWFN_NARROW
#undef VRS_ROWFN_AT

#if VRS_IMG_X86
// AVX2 form: sixteen deviations per step, a mask of those above lm1, and a
// scalar increment for each set bit only.
template <class T>
VRS_TARGET_AVX2 VRS_INLINE __m256i LoadPix16(const T* p) {
    if constexpr (sizeof(T) == 2)
        return _mm256_loadu_si256((const __m256i*)p);
    else
        return _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)p));
}

// Left-pack table: kPack.idx[m] lists the set bits of the 8-bit mask m.
struct PackTable {
    alignas(32) uint32_t idx[256][8];
};
constexpr PackTable MakePackTable() {
    PackTable t{};
    for (int m = 0; m < 256; ++m) {
        int n = 0;
        for (int j = 0; j < 8; ++j)
            if (m & (1 << j)) t.idx[m][n++] = (uint32_t)j;
    }
    return t;
}
constexpr PackTable kPack = MakePackTable();

template <class T>
VRS_TARGET_AVX2 void HitsRowAvx2(const T* c, const uint16_t* m, int x0, int x1, unsigned lm1Even,
                                 unsigned lm1Odd, HitList* list) {
    // Lane j holds pixel x0 + 16k + j.
    const bool x0Odd = (x0 & 1) != 0;
    const unsigned lo = x0Odd ? lm1Odd : lm1Even, hi = x0Odd ? lm1Even : lm1Odd;
    const __m256i lm = _mm256_set1_epi32((int)(lo | (hi << 16)));
    const __m256i zero = _mm256_setzero_si256();
    // histogram offset of each 32-bit entry: lanes of x0's parity first
    const int oa = (int)list->off[x0Odd ? 1 : 0], ob = (int)list->off[x0Odd ? 0 : 1];
    const __m256i tag = _mm256_setr_epi32(oa, ob, oa, ob, oa, ob, oa, ob);
    uint32_t* const out = list->buf;
    int n = list->n;  // a register: no histogram store can touch it
    int x = x0;
    for (; x + 16 <= x1; x += 16) {
        const __m256i mv = _mm256_loadu_si256((const __m256i*)(m + x));
        const __m256i pv = LoadPix16(c + x);
        const __m256i dev = _mm256_sub_epi16(_mm256_max_epu16(mv, pv), _mm256_min_epu16(mv, pv));
        const __m256i hit = _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(dev, lm), zero),
                                             _mm256_cmpeq_epi16(zero, zero));  // all ones where dev > lm1
        const __m128i hitLo = _mm256_castsi256_si128(hit), hitHi = _mm256_extracti128_si256(hit, 1);
        const unsigned bits = (unsigned)_mm_movemask_epi8(_mm_packs_epi16(hitLo, hitHi));  // bit j: lane j
        // Branch-free left-pack of the hits, eight entries at a time.
        const __m256i e0 = _mm256_or_si256(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(dev)), tag);
        const __m256i e1 = _mm256_or_si256(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(dev, 1)), tag);
        const unsigned b0 = bits & 0xFF, b1 = bits >> 8;
        _mm256_storeu_si256((__m256i*)(out + n), _mm256_permutevar8x32_epi32(
                                                     e0, _mm256_load_si256((const __m256i*)kPack.idx[b0])));
        n += __builtin_popcount(b0);
        _mm256_storeu_si256((__m256i*)(out + n), _mm256_permutevar8x32_epi32(
                                                     e1, _mm256_load_si256((const __m256i*)kPack.idx[b1])));
        n += __builtin_popcount(b1);
    }
    list->n = n;
    list->Flush();
    HitsRowK<T>(c, m, x, x1, lm1Even, lm1Odd, list);
}

// Medians and hits of one chunk in one AVX2 pass (the form the AVX2 build
// runs): sorted columns into stack arrays, then the combination, the
// deviation and the left-pack of the hits while the medians are still in
// registers. Colour: columns at x-2, x, x+2 with blended up/down rows; mono:
// columns at x-1, x, x+1 of rows u (= ue), c, d (= de). x1 - x0 <= kChunk.
VRS_TARGET_AVX2 VRS_INLINE void Sort3Avx2(__m256i& a, __m256i& b, __m256i& c) {
    __m256i lo = _mm256_min_epu16(a, b), hi = _mm256_max_epu16(a, b);
    a = lo, b = hi;
    lo = _mm256_min_epu16(b, c), hi = _mm256_max_epu16(b, c);
    b = lo, c = hi;
    lo = _mm256_min_epu16(a, b), hi = _mm256_max_epu16(a, b);
    a = lo, b = hi;
}

VRS_TARGET_AVX2 VRS_INLINE __m256i Med3Avx2(__m256i a, __m256i b, __m256i c) {
    return _mm256_max_epu16(_mm256_min_epu16(a, b), _mm256_min_epu16(_mm256_max_epu16(a, b), c));
}

// The columns k = 0 .. cols-1 at x = x0 - s + k, each sorted into lo, mid, hi
// (32-byte aligned): the first step of MedHitsAvx2.
template <class T, bool Colour>
VRS_TARGET_AVX2 VRS_INLINE void SortColumnsAvx2(const T* ue, const T* uo, const T* c, const T* de,
                                                const T* do_, int x0, int cols, uint16_t* lo, uint16_t* mid,
                                                uint16_t* hi) {
    int k = 0;
    if constexpr (Colour) {
        // all ones on lanes whose x is odd (x0 - 2 + k + j with k a multiple of 16)
        const __m256i oddLane =
            (x0 & 1) ? _mm256_set1_epi32(0x0000FFFF) : _mm256_set1_epi32((int)0xFFFF0000u);
        for (; k + 16 <= cols; k += 16) {
            const int x = x0 - 2 + k;
            __m256i a = _mm256_blendv_epi8(LoadPix16(ue + x), LoadPix16(uo + x), oddLane);
            __m256i b = LoadPix16(c + x);
            __m256i e = _mm256_blendv_epi8(LoadPix16(de + x), LoadPix16(do_ + x), oddLane);
            Sort3Avx2(a, b, e);
            _mm256_store_si256((__m256i*)(lo + k), a);
            _mm256_store_si256((__m256i*)(mid + k), b);
            _mm256_store_si256((__m256i*)(hi + k), e);
        }
        for (; k < cols; ++k) {
            const int x = x0 - 2 + k;
            const bool odd = (x & 1) != 0;
            uint16_t a = odd ? uo[x] : ue[x], b = c[x], e = odd ? do_[x] : de[x];
            CmpSwap(a, b), CmpSwap(b, e), CmpSwap(a, b);
            lo[k] = a, mid[k] = b, hi[k] = e;
        }
    } else {
        (void)uo, (void)do_;
        for (; k + 16 <= cols; k += 16) {
            const int x = x0 - 1 + k;
            __m256i a = LoadPix16(ue + x), b = LoadPix16(c + x), e = LoadPix16(de + x);
            Sort3Avx2(a, b, e);
            _mm256_store_si256((__m256i*)(lo + k), a);
            _mm256_store_si256((__m256i*)(mid + k), b);
            _mm256_store_si256((__m256i*)(hi + k), e);
        }
        for (; k < cols; ++k) {
            const int x = x0 - 1 + k;
            uint16_t a = ue[x], b = c[x], e = de[x];
            CmpSwap(a, b), CmpSwap(b, e), CmpSwap(a, b);
            lo[k] = a, mid[k] = b, hi[k] = e;
        }
    }
}

template <class T, bool Colour>
VRS_TARGET_AVX2 void MedHitsAvx2(const T* ue, const T* uo, const T* c, const T* de, const T* do_, uint16_t* m,
                                 int x0, int x1, unsigned lm1Even, unsigned lm1Odd, HitList* list) {
    constexpr int s = Colour ? 2 : 1;  // column spacing
    alignas(32) uint16_t lo[kChunk + 32], mid[kChunk + 32], hi[kChunk + 32];
    const int n = x1 - x0, cols = n + 2 * s;
    // 1. sorted columns k = 0 .. cols-1 at x = x0 - s + k
    SortColumnsAvx2<T, Colour>(ue, uo, c, de, do_, x0, cols, lo, mid, hi);
    // 2. medians, deviations, hits
    const bool x0Odd = (x0 & 1) != 0;
    const unsigned lmA = x0Odd ? lm1Odd : lm1Even, lmB = x0Odd ? lm1Even : lm1Odd;
    const __m256i lm = _mm256_set1_epi32((int)(lmA | (lmB << 16)));
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_cmpeq_epi16(zero, zero);
    const int oa = (int)list->off[x0Odd ? 1 : 0], ob = (int)list->off[x0Odd ? 0 : 1];
    const __m256i tag = _mm256_setr_epi32(oa, ob, oa, ob, oa, ob, oa, ob);
    uint32_t* const out = list->buf;
    int nh = list->n;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
#define VRS_L(p, off) _mm256_loadu_si256((const __m256i*)((p) + i + (off)))
        const __m256i a = _mm256_max_epu16(_mm256_max_epu16(VRS_L(lo, 0), VRS_L(lo, s)), VRS_L(lo, 2 * s));
        const __m256i b = Med3Avx2(VRS_L(mid, 0), VRS_L(mid, s), VRS_L(mid, 2 * s));
        const __m256i e = _mm256_min_epu16(_mm256_min_epu16(VRS_L(hi, 0), VRS_L(hi, s)), VRS_L(hi, 2 * s));
#undef VRS_L
        const __m256i med = Med3Avx2(a, b, e);
        _mm256_storeu_si256((__m256i*)(m + x0 + i), med);
        const __m256i pv = LoadPix16(c + x0 + i);
        const __m256i dev = _mm256_sub_epi16(_mm256_max_epu16(med, pv), _mm256_min_epu16(med, pv));
        const __m256i hit = _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(dev, lm), zero), ones);
        const unsigned bits = (unsigned)_mm_movemask_epi8(
            _mm_packs_epi16(_mm256_castsi256_si128(hit), _mm256_extracti128_si256(hit, 1)));
        if (bits == 0) continue;  // most steps: no deviation above the bound
        const __m256i e0 = _mm256_or_si256(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(dev)), tag);
        const __m256i e1 = _mm256_or_si256(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(dev, 1)), tag);
        const unsigned b0 = bits & 0xFF, b1 = bits >> 8;
        _mm256_storeu_si256((__m256i*)(out + nh), _mm256_permutevar8x32_epi32(
                                                      e0, _mm256_load_si256((const __m256i*)kPack.idx[b0])));
        nh += __builtin_popcount(b0);
        _mm256_storeu_si256((__m256i*)(out + nh), _mm256_permutevar8x32_epi32(
                                                      e1, _mm256_load_si256((const __m256i*)kPack.idx[b1])));
        nh += __builtin_popcount(b1);
    }
    list->n = nh;
    list->Flush();
    const int iv = i;
    for (; i < n; ++i) {
        const int kk = i + s;
        const uint16_t a = Max(Max(lo[kk - s], lo[kk]), lo[kk + s]);
        const uint16_t b = Med3(mid[kk - s], mid[kk], mid[kk + s]);
        const uint16_t e = Min(Min(hi[kk - s], hi[kk]), hi[kk + s]);
        m[x0 + i] = Med3(a, b, e);
    }
    HitsRowK<T>(c, m, x0 + iv, x1, lm1Even, lm1Odd, list);
}

// Correction, AVX2 form: most steps find nothing to correct and store
// nothing.
template <class T>
VRS_TARGET_AVX2 int CorrectRowAvx2(T* p, const uint16_t* m, int n, unsigned thrEven, unsigned thrOdd) {
    const __m256i thr = _mm256_set1_epi32((int)(thrEven | (thrOdd << 16)));
    const __m256i zero = _mm256_setzero_si256();
    int count = 0, x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i mv = _mm256_loadu_si256((const __m256i*)(m + x));
        const __m256i pv = LoadPix16(p + x);
        const __m256i dev = _mm256_sub_epi16(_mm256_max_epu16(mv, pv), _mm256_min_epu16(mv, pv));
        const __m256i keep = _mm256_cmpeq_epi16(_mm256_subs_epu16(dev, thr), zero);  // dev <= thr
        const unsigned fixBits = ~(unsigned)_mm256_movemask_epi8(keep);
        if (fixBits == 0) continue;
        count += __builtin_popcount(fixBits) >> 1;
        const __m256i out = _mm256_blendv_epi8(mv, pv, keep);
        if constexpr (sizeof(T) == 2) {
            _mm256_storeu_si256((__m256i*)(p + x), out);
        } else {
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(out, out), 0xD8);
            _mm_storeu_si128((__m128i*)(p + x), _mm256_castsi256_si128(packed));
        }
    }
    // x is even here: the parities of the tail match.
    return count + CorrectRowK<T>(p + x, m + x, n - x, thrEven, thrOdd);
}
#endif

template <class T>
struct RowFns {
    void (*mono)(const T*, const T*, const T*, uint16_t*, int, int);
    void (*colour)(const T*, const T*, const T*, const T*, const T*, uint16_t*, int, int);
    int (*correct)(T*, const uint16_t*, int, unsigned, unsigned);
    void (*hits)(const T*, const uint16_t*, int, int, unsigned, unsigned, HitList*);
    // medians and hits of a chunk in one pass (AVX2 build), or null
    void (*fusedMono)(const T*, const T*, const T*, const T*, const T*, uint16_t*, int, int, unsigned,
                      unsigned, HitList*);
    void (*fusedColour)(const T*, const T*, const T*, const T*, const T*, uint16_t*, int, int, unsigned,
                        unsigned, HitList*);
};

template <class T>
RowFns<T> PickRowFns() {
    // The AVX-512 build keeps the hand-written AVX2 forms of the kernels that have
    // one; the vectoriser builds the medians for 512-bit vectors.
    switch (VrsImagingSimd()) {
#if VRS_IMG_X86
        case VrsSimd::Avx512:
            return {MedRowMono_avx512, MedRowColour_avx512,   CorrectRowAvx2<T>,
                    HitsRowAvx2<T>,    MedHitsAvx2<T, false>, MedHitsAvx2<T, true>};
        case VrsSimd::Avx2:
            return {MedRowMono_avx2, MedRowColour_avx2,     CorrectRowAvx2<T>,
                    HitsRowAvx2<T>,  MedHitsAvx2<T, false>, MedHitsAvx2<T, true>};
        case VrsSimd::Sse4:
            return {MedRowMono_sse4, MedRowColour_sse4, CorrectRow_sse4, HitsRow_sse4, nullptr, nullptr};
#endif
        default:
            return {MedRowMono_base, MedRowColour_base, CorrectRow_base, HitsRow_base, nullptr, nullptr};
    }
}

// ----- plane geometry -----

// Plane pixel (r, c) -> image index. Plane 0: (r, c); 1: (2r, 2c);
// 3: (2r+1, 2c+1); 2: row r, column 2c+1 in even rows and 2c in odd rows.
struct Plane {
    int ch, R, C, cols;
    size_t Index(int r, int c) const {
        switch (ch) {
            case 1:
                return (size_t)(2 * r) * cols + 2 * c;
            case 3:
                return (size_t)(2 * r + 1) * cols + 2 * c + 1;
            case 2:
                return (size_t)r * cols + 2 * c + 1 - (r & 1);
            default:
                return (size_t)r * cols + c;
        }
    }
};

// Plane of image pixel (y, x) in colour mode.
VRS_INLINE int ColourPlaneOf(int y, int x) {
    return ((y ^ x) & 1) ? 2 : ((y & 1) ? 3 : 1);
}

template <class T>
T ScalarMedian3x3(const T* buf, const Plane& P, int r, int c) {
    T v[3][3];
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) v[l][k] = buf[P.Index(r - 1 + k, c - 1 + l)];
    }
    // columns l: values of rows k
    for (int l = 0; l < 3; ++l) NoisyPointProc::Sqrt3(v[l][0], v[l][1], v[l][2]);
    const T lo[3] = {v[0][0], v[1][0], v[2][0]};
    const T mid[3] = {v[0][1], v[1][1], v[2][1]};
    const T hi[3] = {v[0][2], v[1][2], v[2][2]};
    return NoisyPointProc::Median3x3Calc(lo, mid, hi);
}

// Border of the median plane: `b` rows and columns (1 for 3x3, 2 for 5x5)
// copied from the closest interior medians: rows first (interior columns),
// then the columns of every row.
void FillBorders(uint16_t* wb, const Plane& P, int b) {
    for (int c = b; c <= P.C - 1 - b; ++c) {
        for (int k = 0; k < b; ++k) {
            wb[P.Index(k, c)] = wb[P.Index(b, c)];
            wb[P.Index(P.R - 1 - k, c)] = wb[P.Index(P.R - 1 - b, c)];
        }
    }
    for (int r = 0; r < P.R; ++r) {
        for (int k = 0; k < b; ++k) {
            wb[P.Index(r, k)] = wb[P.Index(r, b)];
            wb[P.Index(r, P.C - 1 - k)] = wb[P.Index(r, P.C - 1 - b)];
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sorting primitives

template <class T>
void NoisyPointProc::Sqrt3(T& a, T& b, T& c) {
    CmpSwap(a, b), CmpSwap(b, c), CmpSwap(a, b);
}

template <class T>
void NoisyPointProc::Sqrt5(T* v) {
    // Optimal 9-comparator network for five values.
    CmpSwap(v[0], v[1]), CmpSwap(v[3], v[4]), CmpSwap(v[2], v[4]);
    CmpSwap(v[2], v[3]), CmpSwap(v[0], v[3]), CmpSwap(v[0], v[2]);
    CmpSwap(v[1], v[4]), CmpSwap(v[1], v[3]), CmpSwap(v[1], v[2]);
}

template <class T>
T NoisyPointProc::Median3x3Calc(const T lo[3], const T mid[3], const T hi[3]) {
    const T a = Max(Max(lo[0], lo[1]), lo[2]);
    const T b = Med3(mid[0], mid[1], mid[2]);
    const T c = Min(Min(hi[0], hi[1]), hi[2]);
    return Med3(a, b, c);
}

template <class T>
T NoisyPointProc::Median5x5Calc(T* w) {
    // The 13th smallest of the 25 values. Sorting the rows first (Sqrt5) only
    // shortens the selection; the result is the exact median either way.
    std::nth_element(w, w + 12, w + 25);
    return w[12];
}

template <class T>
T NoisyPointProc::_Median5x5Calc(T* w) {
    for (int r = 0; r < 5; ++r) Sqrt5(w + 5 * r);
    return Median5x5Calc(w);
}

template void NoisyPointProc::Sqrt3<uint8_t>(uint8_t&, uint8_t&, uint8_t&);
template void NoisyPointProc::Sqrt3<uint16_t>(uint16_t&, uint16_t&, uint16_t&);
template void NoisyPointProc::Sqrt5<uint8_t>(uint8_t*);
template void NoisyPointProc::Sqrt5<uint16_t>(uint16_t*);
template uint8_t NoisyPointProc::Median3x3Calc<uint8_t>(const uint8_t*, const uint8_t*, const uint8_t*);
template uint16_t NoisyPointProc::Median3x3Calc<uint16_t>(const uint16_t*, const uint16_t*, const uint16_t*);
template uint8_t NoisyPointProc::Median5x5Calc<uint8_t>(uint8_t*);
template uint16_t NoisyPointProc::Median5x5Calc<uint16_t>(uint16_t*);
template uint8_t NoisyPointProc::_Median5x5Calc<uint8_t>(uint8_t*);
template uint16_t NoisyPointProc::_Median5x5Calc<uint16_t>(uint16_t*);

// ---------------------------------------------------------------------------

NoisyPointProc::NoisyPointProc()
    : thrRatio(0.01f),
      maxRows(0),
      maxCols(0),
      rows(0),
      cols(0),
      bitMask(0xFFFF),
      mode(MODE_MEDIAN_3X3),
      fixMode(MODE_FIX),
      isColor(0),
      is16Bit(0),
      workBuf(nullptr),
      window{},
      hist{},
      hitBuf{} {}

NoisyPointProc::~NoisyPointProc() = default;

void NoisyPointProc::ProcParamSet(ModeType mode_, ModeType fixMode_, float thrRatio_, unsigned short maxRows_,
                                  unsigned short maxCols_, unsigned short* workBuf_) {
    mode = mode_;
    fixMode = fixMode_;
    thrRatio = thrRatio_ > 0.05f ? 0.05f : thrRatio_;
    maxRows = maxRows_;
    maxCols = maxCols_;
    workBuf = workBuf_;
    // The pool may hold more threads than the machine's default only in tests:
    // there the bands are fewer, not larger in number than the histograms.
    const int bands = std::max(VRSWorkerPool::DefaultThreads(), VRSWorkerPool::Instance().Threads());
    if (bands - 1 > bandScratchCount) {
        bandScratch.reset(new (std::nothrow) BandScratch[size_t(bands - 1)]);
        bandScratchCount = bandScratch ? bands - 1 : 0;
    }
}

void NoisyPointProc::ImgParamSet(unsigned short rows_, unsigned short cols_, bool is16Bit_,
                                 unsigned char bitDepth, bool isColor_) {
    rows = rows_;
    cols = cols_;
    is16Bit = is16Bit_ ? 1 : 0;
    isColor = isColor_ ? 1 : 0;
    const int depth = std::clamp<int>(bitDepth, 10, 16);
    bitMask = (unsigned short)(0xFFFFu << (16 - depth));
}

int NoisyPointProc::ImgProc(unsigned short rows_, unsigned short cols_, bool is16Bit_, unsigned char bitDepth,
                            bool isColor_, void* buf) {
    ImgParamSet(rows_, cols_, is16Bit_, bitDepth, isColor_);
    return ImgProc(buf);
}

int NoisyPointProc::ImgProc(void* buf) {
    if (rows > maxRows || cols > maxCols || rows < 32 || cols < 32 || !workBuf || !buf) return 0;
    return isColor ? ColorNoisyPointRemove(buf) : NoisyPointRemove(CH_MONO, buf);
}

int NoisyPointProc::NoisyPointRemove(BayerChType ch, void* buf) {
    switch (mode) {
        case MODE_MEDIAN_3X3:
            return Median3x3Proc(ch, buf);
        case MODE_MEDIAN_5X5:
            return Median5x5Proc(ch, buf);
        default:
            return 0;
    }
}

int NoisyPointProc::ColorNoisyPointRemove(void* buf) {
    if (mode == MODE_MEDIAN_3X3) {
        if (!buf || !workBuf) return 0;
        const bool planes[4] = {false, true, true, true};
        return is16Bit ? Median3x3Find(planes, static_cast<uint16_t*>(buf))
                       : Median3x3Find(planes, static_cast<uint8_t*>(buf));
    }
    if (mode == MODE_MEDIAN_5X5)
        return Median5x5Proc(CH_DIAG_0, buf) + Median5x5Proc(CH_OFF_DIAG, buf) +
               Median5x5Proc(CH_DIAG_1, buf);
    return 0;
}

int NoisyPointProc::Median3x3Proc(BayerChType ch, void* buf) {
    if (!buf || !workBuf || (int)ch < 0 || (int)ch > 3) return 0;
    bool planes[4] = {false, false, false, false};
    planes[ch] = true;
    return is16Bit ? Median3x3Find(planes, static_cast<uint16_t*>(buf))
                   : Median3x3Find(planes, static_cast<uint8_t*>(buf));
}

int NoisyPointProc::Median5x5Proc(BayerChType ch, void* buf) {
    if (!buf || !workBuf || (int)ch < 0 || (int)ch > 3) return 0;
    return is16Bit ? Median5x5Find(ch, static_cast<uint16_t*>(buf))
                   : Median5x5Find(ch, static_cast<uint8_t*>(buf));
}

void NoisyPointProc::PlaneSize(BayerChType ch, int& R, int& C) const {
    switch (ch) {
        case CH_DIAG_0:
        case CH_DIAG_1:
            R = rows / 2, C = cols / 2;
            break;
        case CH_OFF_DIAG:
            R = rows, C = cols / 2;
            break;
        default:
            R = rows, C = cols;
            break;
    }
}

void NoisyPointProc::ClearHist(int index) {
    std::memset(Hist(index), 0, (is16Bit ? 65536 : 256) * sizeof(int32_t));
}

int NoisyPointProc::PlaneLimit(BayerChType ch) const {
    int N = (int)((float)((uint32_t)rows * cols) * thrRatio);
    if (ch == CH_DIAG_0 || ch == CH_DIAG_1)
        N >>= 2;
    else if (ch == CH_OFF_DIAG)
        N >>= 1;
    return N;
}

int NoisyPointProc::ThrCalc(BayerChType ch) {
    const int N = PlaneLimit(ch);
    const int32_t* h = Hist(HistIndex(ch));
    long long sum = 0;
    for (int v = is16Bit ? 65535 : 255; v >= 1; --v) {
        sum += h[v];
        if (sum > N) return v;
    }
    return 1;
}

// The 3x3 pass over one frame, in its steps: (1) a bound L (as lm1 = L - 1) per
// plane from a sample of rows, (2) the median pass and the histogram above the
// bound, (3) the bound checked, with the full histogram where it was too high,
// (4) thresholds and (5) borders, (6) the correction.
template <class T>
class Median3x3Job {
  public:
    Median3x3Job(NoisyPointProc& p, const bool planes[4], T* buf)
        : p_(p),
          planes(planes),
          buf(buf),
          H(p.rows),
          W(p.cols),
          S(size_t(p.cols)),
          wb(p.workBuf),
          fn(PickRowFns<T>()),
          mono(planes[0]),
          never(p.is16Bit ? 65535u : 255u),
          vy0(mono ? 1 : 2),
          vy1(mono ? H - 2 : H - 3),
          vx0(mono ? 1 : 3),
          vx1(mono ? W - 1 : W - 3) {
        for (int ch = 0; ch < 4; ++ch) {
            P[ch].ch = ch;
            P[ch].cols = W;
            p.PlaneSize((BayerChType)ch, P[ch].R, P[ch].C);
        }
    }

    int Run() {
        // 1. Bound L (as lm1 = L - 1) per plane from a sample of rows.
        if (H >= 8 * kSampleEvery) Bound();

        // 2. Median pass and the histogram above the bound.
        for (int ch = 0; ch < 4; ++ch)
            if (planes[ch]) p_.ClearHist(NoisyPointProc::HistIndex((BayerChType)ch));
        MedianPass(false);

        // 3. Check the bound; where it was too high, the full histogram.
        CheckBound();

        // 4. Thresholds, 5. borders.
        int thr[4] = {0, 0, 0, 0};
        for (int ch = 0; ch < 4; ++ch) {
            if (!planes[ch]) continue;
            thr[ch] = p_.ThrCalc((BayerChType)ch);
            FillBorders(wb, P[ch], 1);
        }

        // 6. Correction, row by row: each row reads its own medians only.
        return Correct(thr);
    }

  private:
    static constexpr int kSampleEvery = 16;  // row pairs

    static int PlaneRow(int ch, int y) { return ch == 2 || ch == 0 ? y : (y >> 1); }

    // Medians of the interior pixels of row y and the histogram of their
    // deviations above lm1[plane].
    void ProcessRow(int y, int32_t* histBase, uint32_t* hits) {
        const T* c = buf + y * S;
        uint16_t* m = wb + y * S;
        const bool vrow = y >= vy0 && y <= vy1;
        unsigned lmPar[2] = {never, never};
        uint32_t hPar[2] = {0, 0};  // histogram offsets
        for (int par = 0; par < 2; ++par) {
            const int ch = mono ? 0 : ColourPlaneOf(y, par);
            if (!planes[ch]) continue;
            const Plane& pl = P[ch];
            const int r = PlaneRow(ch, y);
            if (r < 1 || r > pl.R - 2) continue;  // border or outside the plane
            lmPar[par] = lm1[ch];
            hPar[par] = (uint32_t)NoisyPointProc::HistIndex((BayerChType)ch) * 65536u;
            // interior columns of this parity outside the vector block
            const int step = mono ? 1 : 2;
            const int xa = mono ? 1 : 2 + par, xb = mono ? W - 2 : 2 * (pl.C - 2) + par;
            for (int x = xa; x <= xb; x += step) {
                if (vrow && x >= vx0 && x < vx1) {
                    x = vx1 - 1 - ((vx1 - 1 - x) % step);  // skip the block
                    continue;
                }
                m[x] = mono ? ScalarMedian3x3(buf, pl, y, x) : ScalarMedian3x3(buf, pl, r, x >> 1);
                const unsigned d = (unsigned)std::abs((int)m[x] - (int)c[x]);
                if (d > lm1[ch]) ++histBase[hPar[par] + d];
            }
            if (mono) {
                hPar[1] = hPar[0], lmPar[1] = lmPar[0];
                break;
            }
        }
        if (vrow) VectorBlock(c, m, lmPar, hPar, histBase, hits, y);
    }

    // The vector block of row y (see vy0 .. vx1).
    void VectorBlock(const T* c, uint16_t* m, const unsigned lmPar[2], const uint32_t hPar[2],
                     int32_t* histBase, uint32_t* hits, int y) {
        const bool anyHist = lmPar[0] != never || lmPar[1] != never;
        HitList list = {hits, 0, histBase, {hPar[0], hPar[1]}};
        const T *ue = nullptr, *uo = nullptr, *de = nullptr, *dO = nullptr;
        if (!mono) {
            if ((y & 1) == 0)
                ue = c - 2 * S, uo = c - S - 1, de = c + 2 * S, dO = c + S - 1;
            else
                ue = c - S + 1, uo = c - 2 * S, de = c + S + 1, dO = c + 2 * S;
        }
        for (int xs = vx0; xs < vx1; xs += kChunk) {
            const int xe = std::min(xs + kChunk, vx1);
            if (anyHist && mono && fn.fusedMono) {
                fn.fusedMono(c - S, nullptr, c, c + S, nullptr, m, xs, xe, lmPar[0], lmPar[1], &list);
                continue;
            }
            if (anyHist && !mono && fn.fusedColour) {
                fn.fusedColour(ue, uo, c, de, dO, m, xs, xe, lmPar[0], lmPar[1], &list);
                continue;
            }
            if (mono)
                fn.mono(c - S, c, c + S, m, xs, xe);
            else
                fn.colour(ue, uo, c, de, dO, m, xs, xe);
            if (anyHist) fn.hits(c, m, xs, xe, lmPar[0], lmPar[1], &list);
        }
    }

    // Rows in bands on the pool, each band counting into its own histogram; the
    // counts are then added into `hist` (sums do not depend on the split). The
    // medians of a row go to its own row of the work buffer, read from the
    // image, which no pass changes.
    void MedianPass(bool sampleOnly) {
        const int bandsMax = 1 + p_.bandScratchCount;
        std::atomic<int> claimed{0};
        auto band = [&](int y0, int y1) {
            const int k = claimed.fetch_add(1, std::memory_order_relaxed);
            int32_t* hb = k == 0 ? p_.hist : p_.bandScratch[k - 1].hist;
            uint32_t* hits = k == 0 ? p_.hitBuf : p_.bandScratch[k - 1].hits;
            if (k > 0)
                for (int ch = 0; ch < 4; ++ch)
                    if (planes[ch])
                        std::memset(hb + NoisyPointProc::HistIndex((BayerChType)ch) * 65536, 0,
                                    (never + 1) * sizeof(int32_t));
            for (int y = y0; y < y1; ++y)
                if (!sampleOnly || (y >> 1) % kSampleEvery == 1) ProcessRow(y, hb, hits);
        };
        const int minRows = std::max(kMinBandRows, (H + bandsMax - 1) / bandsMax);
        VRSWorkerPool::Instance().ParallelFor(0, H, minRows, band);
        for (int k = 1; k < claimed.load(std::memory_order_relaxed); ++k)
            for (int ch = 0; ch < 4; ++ch) {
                if (!planes[ch]) continue;
                const int32_t* from =
                    p_.bandScratch[k - 1].hist + NoisyPointProc::HistIndex((BayerChType)ch) * 65536;
                int32_t* to = p_.Hist(NoisyPointProc::HistIndex((BayerChType)ch));
                for (unsigned v = lm1[ch] + 1; v <= never; ++v) to[v] += from[v];
            }
    }

    void Bound() {
        for (int ch = 0; ch < 4; ++ch)
            if (planes[ch]) p_.ClearHist(NoisyPointProc::HistIndex((BayerChType)ch));
        MedianPass(true);  // lm1 = 0: every deviation >= 1
        long long sampled[4] = {0, 0, 0, 0};
        for (int y = 0; y < H; ++y) {
            if ((y >> 1) % kSampleEvery != 1) continue;
            for (int par = 0; par < (mono ? 1 : 2); ++par) {
                const int ch = mono ? 0 : ColourPlaneOf(y, par);
                const int r = PlaneRow(ch, y);
                if (planes[ch] && r >= 1 && r <= P[ch].R - 2) sampled[ch] += P[ch].C - 2;
            }
        }
        for (int ch = 0; ch < 4; ++ch) {
            if (!planes[ch] || sampled[ch] == 0) continue;
            const long long interior = (long long)(P[ch].R - 2) * (P[ch].C - 2);
            // Aim at 1.25 times the expected count at the threshold, plus a
            // margin (the sample holds thousands of such pixels on a large
            // frame, so the bound is rarely too high; when it is, step 3
            // repairs it).
            const long long want =
                5 * ((long long)p_.PlaneLimit((BayerChType)ch) + 1) * sampled[ch] / (4 * interior) + 64;
            const int32_t* h = p_.Hist(NoisyPointProc::HistIndex((BayerChType)ch));
            long long sum = 0;
            for (unsigned v = never; v >= 1; --v) {
                sum += h[v];
                if (sum >= want) {
                    lm1[ch] = v - 1;
                    break;
                }
            }
        }
    }

    void CheckBound() {
        for (int ch = 0; ch < 4; ++ch) {
            if (!planes[ch] || lm1[ch] == 0) continue;
            int32_t* h = p_.Hist(NoisyPointProc::HistIndex((BayerChType)ch));
            long long above = 0;
            for (unsigned v = lm1[ch] + 1; v <= never; ++v) above += h[v];
            if (above > p_.PlaneLimit((BayerChType)ch)) continue;
            p_.ClearHist(NoisyPointProc::HistIndex((BayerChType)ch));
            const Plane& pl = P[ch];
            for (int r = 1; r <= pl.R - 2; ++r)
                for (int cc = 1; cc <= pl.C - 2; ++cc) {
                    const size_t i = pl.Index(r, cc);
                    ++h[std::abs((int)wb[i] - (int)buf[i])];
                }
        }
    }

    int Correct(const int thr[4]) {
        std::atomic<int> corrected{0};
        auto correctBand = [&](int y0, int y1) {
            int count = 0;
            for (int y = y0; y < y1; ++y) count += CorrectRow(y, thr);
            corrected.fetch_add(count, std::memory_order_relaxed);
        };
        VRSWorkerPool::Instance().ParallelFor(0, H, kMinBandRows, correctBand);
        return corrected.load(std::memory_order_relaxed);
    }

    int CorrectRow(int y, const int thr[4]) {
        T* p = buf + y * S;
        const uint16_t* m = wb + y * S;
        if (mono) return fn.correct(p, m, W, (unsigned)thr[0], (unsigned)thr[0]);
        int count = 0;
        int t[2] = {-1, -1};  // per column parity; -1: not corrected here
        for (int par = 0; par < 2; ++par) {
            const int ch = ColourPlaneOf(y, par);
            if (planes[ch] && PlaneRow(ch, y) < P[ch].R) t[par] = thr[ch];
        }
        const int n = 2 * (W / 2);  // an odd last column belongs to no plane
        if (t[0] >= 0 && t[1] >= 0) {
            count += fn.correct(p, m, n, (unsigned)t[0], (unsigned)t[1]);
        } else {
            for (int par = 0; par < 2; ++par) {
                if (t[par] < 0) continue;
                for (int x = par; x < n; x += 2) {
                    const int dev = std::abs((int)m[x] - (int)p[x]);
                    if (dev > t[par]) p[x] = (T)m[x], ++count;
                }
            }
        }
        return count;
    }

    NoisyPointProc& p_;
    const bool* const planes;
    T* const buf;
    const int H, W;
    const size_t S;
    uint16_t* const wb;
    const RowFns<T> fn;
    const bool mono;
    const unsigned never;  // no deviation exceeds it
    Plane P[4];
    // Vector block: every pixel whose loads are inside the image (mono: rows
    // and columns 1 .. n-2; colour: rows 2 .. H-3, columns 3 .. W-4). In a row
    // that is interior for a plane, every block pixel of that plane is
    // interior; interior pixels outside the block are found one by one.
    const int vy0, vy1, vx0, vx1;
    unsigned lm1[4] = {0, 0, 0, 0};
};

template <class T>
int NoisyPointProc::Median3x3Find(const bool planes[4], T* buf) {
    return Median3x3Job<T>(*this, planes, buf).Run();
}

template <class T>
int NoisyPointProc::Median5x5Find(BayerChType ch, T* buf) {
    Plane P;
    P.ch = ch;
    P.cols = cols;
    PlaneSize(ch, P.R, P.C);
    const int hi = HistIndex(ch);
    ClearHist(hi);
    int32_t* h = Hist(hi);
    uint16_t* wb = workBuf;
    for (int r = 2; r <= P.R - 3; ++r) {
        for (int c = 2; c <= P.C - 3; ++c) {
            for (int k = 0; k < 5; ++k)
                for (int l = 0; l < 5; ++l) window[5 * k + l] = buf[P.Index(r - 2 + l, c - 2 + k)];
            // window rows are the plane's columns; Sqrt5 sorts each of them
            const uint16_t med = _Median5x5Calc<uint16_t>(window);
            const size_t i = P.Index(r, c);
            wb[i] = med;
            ++h[std::abs((int)med - (int)buf[i])];
        }
    }
    const int thr = ThrCalc(ch);
    FillBorders(wb, P, 2);
    return PixCor(ch, buf, thr);
}

template <class T>
int NoisyPointProc::PixCor(BayerChType ch, T* buf, int thr) {
    Plane P;
    P.ch = ch;
    P.cols = cols;
    PlaneSize(ch, P.R, P.C);
    int count = 0;
    for (int r = 0; r < P.R; ++r) {
        for (int c = 0; c < P.C; ++c) {
            const size_t i = P.Index(r, c);
            if (std::abs((int)workBuf[i] - (int)buf[i]) > thr) {
                buf[i] = (T)workBuf[i];
                ++count;
            }
        }
    }
    return count;
}

template int NoisyPointProc::Median3x3Find<uint8_t>(const bool*, uint8_t*);
template int NoisyPointProc::Median3x3Find<uint16_t>(const bool*, uint16_t*);
template int NoisyPointProc::Median5x5Find<uint8_t>(BayerChType, uint8_t*);
template int NoisyPointProc::Median5x5Find<uint16_t>(BayerChType, uint16_t*);
template int NoisyPointProc::PixCor<uint8_t>(BayerChType, uint8_t*, int);
template int NoisyPointProc::PixCor<uint16_t>(BayerChType, uint16_t*, int);

}  // namespace ZRN_NoiseRemoval
