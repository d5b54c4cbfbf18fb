#include "VRSImgProcess.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "VRSBayer.h"
#include "VRSImgSimd.h"
#include "VRSWorkerPool.h"

// ---------------------------------------------------------------------------
// Run-time kernel choice (VRSImgSimd.h)

namespace {
std::atomic<int> gSimdLimit{(int)VrsSimd::Avx512};

VrsSimd DetectSimd() {
#if VRS_IMG_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) return VrsSimd::Avx512;
    if (__builtin_cpu_supports("avx2")) return VrsSimd::Avx2;
    if (__builtin_cpu_supports("sse4.1")) return VrsSimd::Sse4;
#endif
    return VrsSimd::Baseline;
}
}  // namespace

VrsSimd VrsImagingCpuSimd() {
    static const VrsSimd cpu = DetectSimd();
    return cpu;
}

VrsSimd VrsImagingSimd() {
    return (VrsSimd)std::min((int)VrsImagingCpuSimd(), gSimdLimit.load(std::memory_order_relaxed));
}

VrsSimd VrsImagingLimitSimd(VrsSimd limit) {
    return (VrsSimd)gSimdLimit.exchange((int)limit, std::memory_order_relaxed);
}

namespace {

// The size from sysfs ("32768K"): the processor's own description, where the
// C library's figure is the host's whole cache under some hypervisors.
size_t CacheBytesFromSysfs() {
    size_t best = 0;
    int bestLevel = 0;
    for (int index = 0; index < 8; ++index) {
        const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream levelFile(dir + "level"), typeFile(dir + "type"), sizeFile(dir + "size");
        int level = 0;
        std::string type, size;
        if (!(levelFile >> level) || !(typeFile >> type) || !(sizeFile >> size)) break;
        if (type == "Instruction" || level < bestLevel) continue;
        char* end = nullptr;
        unsigned long long n = std::strtoull(size.c_str(), &end, 10);
        if (end && (*end == 'K' || *end == 'k')) n <<= 10;
        if (end && (*end == 'M' || *end == 'm')) n <<= 20;
        if (n == 0) continue;
        best = size_t(n);
        bestLevel = level;
    }
    return best;
}

size_t DetectLastLevelCache() {
    if (const size_t n = CacheBytesFromSysfs()) return n;
    // Where /sys is not the kernel's (a sandbox, or the virtual camera's test bed),
    // the leaves the kernel reads; the C library's figure comes from the older
    // leaf, which some hypervisors fill with the host's whole cache.
    if (const size_t n = VrsCacheBytesFromCpuid()) return n;
#ifdef _SC_LEVEL3_CACHE_SIZE
    if (const long n = sysconf(_SC_LEVEL3_CACHE_SIZE); n > 0) return size_t(n);
    if (const long n = sysconf(_SC_LEVEL2_CACHE_SIZE); n > 0) return size_t(n);
#endif
    return size_t(8) << 20;
}

std::atomic<size_t> gStreamingBytes{0};
std::atomic<bool> gStreamingSet{false};

}  // namespace

size_t VrsCacheBytesFromCpuid() {
#if VRS_IMG_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return 0;
    const unsigned maxLeaf = a;
    // "AuthenticAMD" and "HygonGenuine" describe their caches in 0x8000001D
    // (with the topology extensions), the others in leaf 4.
    const bool amd = (b == 0x68747541 && d == 0x69746E65 && c == 0x444D4163) ||
                     (b == 0x6F677948 && d == 0x6E65476E && c == 0x656E6975);
    unsigned leaf = 4;
    if (amd) {
        if (unsigned(__get_cpuid_max(0x80000000, nullptr)) < 0x8000001Du ||
            !__get_cpuid(0x80000001, &a, &b, &c, &d) || !(c & (1u << 22)))
            return 0;
        leaf = 0x8000001D;
    } else if (maxLeaf < 4) {
        return 0;
    }
    size_t best = 0;
    unsigned bestLevel = 0;
    for (unsigned index = 0; index < 16; ++index) {
        __cpuid_count(leaf, index, a, b, c, d);
        const unsigned type = a & 0x1F;  // 0: no more; 1 data, 2 instruction, 3 unified
        if (type == 0) break;
        const unsigned level = (a >> 5) & 7;
        if (type == 2 || level < bestLevel) continue;
        best = size_t((b >> 22) + 1) * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) * (size_t(c) + 1);
        bestLevel = level;
    }
    return best;
#else
    return 0;
#endif
}

size_t VrsLastLevelCacheBytes() {
    static const size_t bytes = DetectLastLevelCache();
    return bytes;
}

bool VrsImagingStreams(size_t outBytes, size_t inBytes) {
    const size_t limit = gStreamingSet.load(std::memory_order_relaxed)
                             ? gStreamingBytes.load(std::memory_order_relaxed)
                             : VrsLastLevelCacheBytes();
    return outBytes + inBytes >= limit && limit != SIZE_MAX;
}

size_t VrsImagingSetStreamingBytes(size_t bytes) {
    const size_t previous = gStreamingSet.exchange(true) ? gStreamingBytes.load() : VrsLastLevelCacheBytes();
    gStreamingBytes.store(bytes);
    return previous;
}

const char* VrsImagingSimdName(VrsSimd build) {
    switch (build) {
        case VrsSimd::Sse4:
            return "sse4";
        case VrsSimd::Avx2:
            return "avx2";
        case VrsSimd::Avx512:
            return "avx512";
        default:
            return "baseline";
    }
}

// ---------------------------------------------------------------------------
// Kernels. Each is an always-inline template instantiated below once per
// build (baseline, SSE4.1, AVX2, AVX-512BW), so the compiler's vectoriser
// produces every build from one source. Inner loops run on
// __restrict row pointers and have no branches.

namespace {

// Mirror one row in place: the two halves never overlap.
template <class T>
VRS_INLINE void ReverseRow(T* row, int n) {
    const int half = n / 2;
    T* __restrict lo = row;
    T* __restrict hi = row + (n - half);  // last `half` pixels
    for (int i = 0; i < half; ++i) {
        const T t = lo[i];
        lo[i] = hi[half - 1 - i];
        hi[half - 1 - i] = t;
    }
}

// Row a becomes the mirror of row b and row b the mirror of row a.
template <class T>
VRS_INLINE void SwapReversedRows(T* __restrict a, T* __restrict b, int n) {
    for (int i = 0; i < n; ++i) {
        const T t = a[i];
        a[i] = b[n - 1 - i];
        b[n - 1 - i] = t;
    }
}

template <class T>
VRS_INLINE void SwapRows(T* __restrict a, T* __restrict b, int n) {
    for (int i = 0; i < n; ++i) {
        const T t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Rows [t0, t1) of a flip: for a flip about the horizontal axis each `top` row and
// its partner h-1-top (tops run over the upper half, the middle row included), for
// a mirror alone each row. No two tops touch the same rows, so bands of them run
// side by side.
template <class T>
VRS_INLINE void FlipKernel(T* buf, int w, int h, bool flipH, bool flipV, int t0, int t1) {
    const size_t W = (size_t)w;
    if (flipH && flipV) {
        // Half-turn: pixel i swaps with pixel w*h-1-i.
        for (int top = t0; top < t1; ++top) {
            const int bottom = h - 1 - top;
            if (top < bottom)
                SwapReversedRows(buf + top * W, buf + bottom * W, w);
            else if (top == bottom)
                ReverseRow(buf + top * W, w);
        }
    } else if (flipH) {
        for (int r = t0; r < t1; ++r) ReverseRow(buf + r * W, w);
    } else if (flipV) {
        // The middle row of an odd height "swaps with itself": nothing to do.
        for (int top = t0; top < t1; ++top) {
            const int bottom = h - 1 - top;
            if (top < bottom) SwapRows(buf + top * W, buf + bottom * W, w);
        }
    }
}

// Mono binning: out(x, y) = min(sum of the bin x bin block at (x*bin, y*bin),
// maxValue). Output row y >= 1 never overlaps the input rows it reads
// (y*w + w <= bin*bin*y*w), so those rows run on restrict pointers; row 0
// overlaps its own input and runs front to back, each output written after
// the inputs it needs were read.
template <class T, int BIN>
VRS_INLINE void MonoBinRow(const T* __restrict in, T* __restrict out, int w, size_t W, unsigned maxValue) {
    for (int x = 0; x < w; ++x) {
        unsigned s = 0;
        for (int k = 0; k < BIN; ++k)
            for (int l = 0; l < BIN; ++l) s += in[k * W + (size_t)x * BIN + l];
        out[x] = (T)std::min(s, maxValue);
    }
}

template <class T>
VRS_INLINE void MonoBinRowN(const T* in, T* out, int w, size_t W, int bin, unsigned maxValue) {
    for (int x = 0; x < w; ++x) {
        unsigned s = 0;
        for (int k = 0; k < bin; ++k) {
            const T* p = in + k * W + (size_t)x * bin;
            for (int l = 0; l < bin; ++l) s += p[l];
        }
        out[x] = (T)std::min(s, maxValue);
    }
}

// Output rows [y0, y1); row 0 only in a band of its own (see BinInWaves).
template <class T, int BIN>
VRS_INLINE void MonoBinKernel(T* buf, int w, unsigned maxValue, int y0, int y1) {
    const size_t W = (size_t)w * BIN;
    int y = y0;
    if (y == 0 && y < y1) MonoBinRowN<T>(buf, buf, w, W, BIN, maxValue), ++y;  // in place
    for (; y < y1; ++y) MonoBinRow<T, BIN>(buf + (size_t)y * BIN * W, buf + (size_t)y * w, w, W, maxValue);
}

template <class T>
VRS_INLINE void MonoBinKernelN(T* buf, int w, int bin, unsigned maxValue, int y0, int y1) {
    const size_t W = (size_t)w * bin;
    for (int y = y0; y < y1; ++y)
        MonoBinRowN<T>(buf + (size_t)y * bin * W, buf + (size_t)y * w, w, W, bin, maxValue);
}

// Colour binning, general form (any bin, any size, with the
// column and index limits), front to back.
template <class T>
void ColorBinGeneral(T* buf, int width, int height, int bin, unsigned maxValue) {
    const long long W = (long long)width * bin;
    const long long limit = (long long)width * height * bin * bin;
    for (int i = 0; i < height; ++i) {
        const long long r = 2LL * bin * (i / 2) + (i % 2);
        for (int j = 0; j < width; ++j) {
            const long long c = 2LL * bin * (j / 2) + (j % 2);
            unsigned long long s = 0;
            for (int k = 0; k < bin; ++k) {
                const long long row = r + 2LL * k;
                for (int l = 0; l < bin; ++l) {
                    const long long col = c + 2LL * l;
                    if (col >= W) continue;
                    const long long idx = row * W + col;
                    if (idx >= limit) continue;
                    s += buf[idx];
                }
            }
            buf[(size_t)i * width + j] = (T)std::min<unsigned long long>(s, maxValue);
        }
    }
}

// Colour binning when width and height are even: no input falls outside,
// and the two outputs of a column pair (2m, 2m+1) read the 2*BIN inputs
// starting at column 2*BIN*m of each of the BIN same-colour rows.
template <class T, int BIN>
VRS_INLINE void ColorBinRow(const T* __restrict in, T* __restrict out, int w, size_t W, unsigned maxValue) {
    const int pairs = w / 2;
    for (int m = 0; m < pairs; ++m) {
        unsigned s0 = 0, s1 = 0;
        for (int k = 0; k < BIN; ++k) {
            const T* p = in + 2 * k * W + (size_t)m * 2 * BIN;
            for (int l = 0; l < BIN; ++l) {
                s0 += p[2 * l];
                s1 += p[2 * l + 1];
            }
        }
        out[2 * m] = (T)std::min(s0, maxValue);
        out[2 * m + 1] = (T)std::min(s1, maxValue);
    }
}

// First input row of colour output row i (fast form): its same-colour rows start there.
inline long long ColorBinFirstRow(int i, int bin) {
    return 2LL * bin * (i / 2) + (i % 2);
}

template <class T, int BIN>
VRS_INLINE void ColorBinKernel(T* buf, int w, unsigned maxValue, int y0, int y1) {
    const size_t W = (size_t)w * BIN;
    int i = y0;
    // Output row 0 reads input rows 0, 2, ...: front to back, in place.
    if (i == 0 && i < y1) {
        const int pairs = w / 2;
        for (int m = 0; m < pairs; ++m) {
            unsigned s0 = 0, s1 = 0;
            for (int k = 0; k < BIN; ++k) {
                const T* p = buf + 2 * k * W + (size_t)m * 2 * BIN;
                for (int l = 0; l < BIN; ++l) {
                    s0 += p[2 * l];
                    s1 += p[2 * l + 1];
                }
            }
            buf[2 * m] = (T)std::min(s0, maxValue);
            buf[2 * m + 1] = (T)std::min(s1, maxValue);
        }
        ++i;
    }
    // Rows i >= 1 never overlap their inputs: the first input of output
    // (i, j) is at or after index i * w + j.
    for (; i < y1; ++i)
        ColorBinRow<T, BIN>(buf + (size_t)ColorBinFirstRow(i, BIN) * W, buf + (size_t)i * w, w, W, maxValue);
}

// ----- instantiations: one per build, picked at run time -----

#if VRS_IMG_X86
#define VRS_DISPATCH(NAME, PARAMS, ARGS, BODY)    \
    void NAME##_base PARAMS {                     \
        BODY ARGS;                                \
    }                                             \
    VRS_TARGET_SSE4 void NAME##_sse4 PARAMS {     \
        BODY ARGS;                                \
    }                                             \
    VRS_TARGET_AVX2 void NAME##_avx2 PARAMS {     \
        BODY ARGS;                                \
    }                                             \
    VRS_TARGET_AVX512 void NAME##_avx512 PARAMS { \
        BODY ARGS;                                \
    }                                             \
    void NAME PARAMS {                            \
        switch (VrsImagingSimd()) {               \
            case VrsSimd::Avx512:                 \
                return NAME##_avx512 ARGS;        \
            case VrsSimd::Avx2:                   \
                return NAME##_avx2 ARGS;          \
            case VrsSimd::Sse4:                   \
                return NAME##_sse4 ARGS;          \
            default:                              \
                return NAME##_base ARGS;          \
        }                                         \
    }
#else
// One portable build, which the compiler vectorises for the target's own
// vectors (NEON on aarch64).
#define VRS_DISPATCH(NAME, PARAMS, ARGS, BODY) \
    void NAME PARAMS {                         \
        BODY ARGS;                             \
    }
#endif

VRS_DISPATCH(FlipBand8, (uint8_t * b, int w, int h, bool fh, bool fv, int t0, int t1),
             (b, w, h, fh, fv, t0, t1), FlipKernel<uint8_t>)
VRS_DISPATCH(FlipBand16, (uint16_t * b, int w, int h, bool fh, bool fv, int t0, int t1),
             (b, w, h, fh, fv, t0, t1), FlipKernel<uint16_t>)

// Bands of at least this many rows (or row pairs) go to the worker pool.
constexpr int kMinFlipRows = 64;

template <class T, void (*Band)(T*, int, int, bool, bool, int, int)>
void FlipParallel(T* b, int w, int h, bool fh, bool fv) {
    const int tops = fh && !fv ? h : (h + 1) / 2;
    auto band = [&](int t0, int t1) { Band(b, w, h, fh, fv, t0, t1); };
    VRSWorkerPool::Instance().ParallelFor(0, tops, kMinFlipRows, band);
}

void Flip8(uint8_t* b, int w, int h, bool fh, bool fv) {
    FlipParallel<uint8_t, FlipBand8>(b, w, h, fh, fv);
}

void Flip16(uint16_t* b, int w, int h, bool fh, bool fv) {
    FlipParallel<uint16_t, FlipBand16>(b, w, h, fh, fv);
}
VRS_DISPATCH(MonoBin2_8, (uint8_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (MonoBinKernel<uint8_t, 2>))
VRS_DISPATCH(MonoBin3_8, (uint8_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (MonoBinKernel<uint8_t, 3>))
VRS_DISPATCH(MonoBin4_8, (uint8_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (MonoBinKernel<uint8_t, 4>))
VRS_DISPATCH(MonoBin2_16, (uint16_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (MonoBinKernel<uint16_t, 2>))
VRS_DISPATCH(MonoBin3_16, (uint16_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (MonoBinKernel<uint16_t, 3>))
VRS_DISPATCH(MonoBin4_16, (uint16_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (MonoBinKernel<uint16_t, 4>))
VRS_DISPATCH(ColorBin2_8, (uint8_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (ColorBinKernel<uint8_t, 2>))
VRS_DISPATCH(ColorBin3_8, (uint8_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (ColorBinKernel<uint8_t, 3>))
VRS_DISPATCH(ColorBin4_8, (uint8_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (ColorBinKernel<uint8_t, 4>))
VRS_DISPATCH(ColorBin2_16, (uint16_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (ColorBinKernel<uint16_t, 2>))
VRS_DISPATCH(ColorBin3_16, (uint16_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (ColorBinKernel<uint16_t, 3>))
VRS_DISPATCH(ColorBin4_16, (uint16_t * b, int w, unsigned m, int y0, int y1), (b, w, m, y0, y1),
             (ColorBinKernel<uint16_t, 4>))

#undef VRS_DISPATCH

// Bands of at least this many output rows go to the worker pool.
constexpr int kMinBinRows = 16;

// In-place binning packs output row y at y * w, over input that earlier rows
// read: two bands side by side would overwrite each other's unread input.
// Rows therefore run in waves. Once rows [0, a) are done, every row of [a, e)
// may run at once when e * w does not pass the first input element of row a:
// their outputs then fall only on input already read, and no row of the wave
// reads what another writes. Waves grow by bin^2 each; all but the last few
// are small and run on the calling thread. Each row reads the same untouched
// input as in one front-to-back pass, so the bytes are those of that pass.
// Row 0 overlaps its own input and is always a wave of its own.
template <class Band>
void BinInWaves(int w, int h, long long (*firstInput)(int row, int w, int bin), int bin, Band&& band) {
    band(0, 1);
    for (int a = 1; a < h;) {
        const int e = (int)std::min<long long>(h, std::max<long long>(a + 1, firstInput(a, w, bin) / w));
        VRSWorkerPool::Instance().ParallelFor(a, e, kMinBinRows, band);
        a = e;
    }
}

long long MonoFirstInput(int y, int w, int bin) {
    return (long long)y * bin * bin * w;
}

long long ColourFirstInput(int i, int w, int bin) {
    return ColorBinFirstRow(i, bin) * w * bin;
}

template <class T>
void MonoBin(T* b, int w, int h, int bin, unsigned maxValue) {
    using Kernel = void (*)(T*, int, unsigned, int, int);
    Kernel kernel = nullptr;
    if constexpr (sizeof(T) == 1)
        kernel = bin == 2 ? MonoBin2_8 : bin == 3 ? MonoBin3_8 : bin == 4 ? MonoBin4_8 : nullptr;
    else
        kernel = bin == 2 ? MonoBin2_16 : bin == 3 ? MonoBin3_16 : bin == 4 ? MonoBin4_16 : nullptr;
    BinInWaves(w, h, MonoFirstInput, bin, [&](int y0, int y1) {
        if (kernel)
            kernel(b, w, maxValue, y0, y1);
        else
            MonoBinKernelN<T>(b, w, bin, maxValue, y0, y1);
    });
}

template <class T>
bool ColorBinFast(T* b, int w, int h, int bin, unsigned maxValue) {
    using Kernel = void (*)(T*, int, unsigned, int, int);
    Kernel kernel = nullptr;
    if constexpr (sizeof(T) == 1)
        kernel = bin == 2 ? ColorBin2_8 : bin == 3 ? ColorBin3_8 : bin == 4 ? ColorBin4_8 : nullptr;
    else
        kernel = bin == 2 ? ColorBin2_16 : bin == 3 ? ColorBin3_16 : bin == 4 ? ColorBin4_16 : nullptr;
    if (!kernel) return false;
    BinInWaves(w, h, ColourFirstInput, bin, [&](int y0, int y1) { kernel(b, w, maxValue, y0, y1); });
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

template <class T>
void ColorBinTemplate(T* buf, int width, int height, int bin, int maxValue) {
    if (!buf || width <= 0 || height <= 0 || bin < 1) return;
    const unsigned maxV = maxValue < 0 ? 0u : (unsigned)maxValue;
    if (bin >= 2 && width % 2 == 0 && height % 2 == 0 && ColorBinFast(buf, width, height, bin, maxV)) return;
    ColorBinGeneral(buf, width, height, bin, maxV);
}

template void ColorBinTemplate<uint8_t>(uint8_t*, int, int, int, int);
template void ColorBinTemplate<uint16_t>(uint16_t*, int, int, int, int);

int ConvertBayerTypeToColorFilter(VRSImgProcess::BayerType type) {
    switch ((int)type) {
        case VRSImgProcess::BAYER_BG:
            return vrsbayer::COLOR_FILTER_BGGR;
        case VRSImgProcess::BAYER_GR:
            return vrsbayer::COLOR_FILTER_GRBG;
        case VRSImgProcess::BAYER_GB:
            return vrsbayer::COLOR_FILTER_GBRG;
        default:
            return vrsbayer::COLOR_FILTER_RGGB;
    }
}

VRSImgProcess::VRSImgProcess() {
    vrsbayer::init_bayer();
    // The worker threads start with the camera, not with its first frame, and the
    // cache is measured then too (reading its size allocates).
    VRSWorkerPool::Instance();
    VrsLastLevelCacheBytes();
}

VRSImgProcess::~VRSImgProcess() = default;

void VRSImgProcess::FlipImage(unsigned char* buf, int width, int height, bool is16Bit, bool flipH,
                              bool flipV) {
    if (!buf || width <= 0 || height <= 0 || (!flipH && !flipV)) return;
    if (is16Bit)
        Flip16(reinterpret_cast<uint16_t*>(buf), width, height, flipH, flipV);
    else
        Flip8(buf, width, height, flipH, flipV);
}

VRSImgProcess::BayerType VRSImgProcess::BayerConversionWhenFlip(BayerType type, bool flipH, bool flipV) {
    if (!flipH && !flipV) return type;
    // Columns: flipH only, flipV only, both.
    static const BayerType table[4][3] = {
        /* BAYER_RG */ {BAYER_GR, BAYER_GB, BAYER_BG},
        /* BAYER_BG */ {BAYER_GB, BAYER_GR, BAYER_RG},
        /* BAYER_GR */ {BAYER_RG, BAYER_BG, BAYER_GB},
        /* BAYER_GB */ {BAYER_BG, BAYER_RG, BAYER_GR},
    };
    const int t = (int)type;
    if (t < 0 || t > 3) return type;
    return table[t][flipH && flipV ? 2 : (flipH ? 0 : 1)];
}

void VRSImgProcess::MakeImageBin(unsigned char* buf, int width, int height, int bin, bool is16Bit,
                                 bool isColor) {
    if (!buf || bin < 2 || width <= 0 || height <= 0) return;
    if (isColor) {
        if (is16Bit)
            ColorBinTemplate<uint16_t>(reinterpret_cast<uint16_t*>(buf), width, height, bin, 65535);
        else
            ColorBinTemplate<uint8_t>(buf, width, height, bin, 255);
    } else {
        if (is16Bit)
            MonoBin(reinterpret_cast<uint16_t*>(buf), width, height, bin, 65535u);
        else
            MonoBin(buf, width, height, bin, 255u);
    }
}

bool VRSImgProcess::ConvertColorBayer(unsigned char* src, unsigned char* dst, int width, int height,
                                      BayerType type, bool flipH, bool flipV, ColorSpace space) {
    if (!src || !dst) return false;
    if ((int)space < CS_MONO8 || (int)space > CS_UYVY) return false;
    if (flipH || flipV) type = BayerConversionWhenFlip(type, flipH, flipV);
    const int filter = ConvertBayerTypeToColorFilter(type);
    int rc = -1;
    switch (space) {
        case CS_MONO8:
            rc = vrsbayer::dc1394_bayer_Bilinear_Mono8(src, dst, width, height, filter);
            break;
        case CS_RGB24:
            rc = vrsbayer::dc1394_bayer_decoding_8bit(src, dst, width, height, filter,
                                                      vrsbayer::BAYER_METHOD_BILINEAR);
            break;
        case CS_YUV444:
            rc = vrsbayer::dc1394_bayer_Bilinear_YUV444(src, dst, width, height, filter);
            break;
        case CS_YUYV:
            rc = vrsbayer::dc1394_bayer_Bilinear_YUYV(src, dst, width, height, filter);
            break;
        case CS_UYVY:
            rc = vrsbayer::dc1394_bayer_Bilinear_UYVY(src, dst, width, height, filter);
            break;
    }
    return rc == 0;
}
