#include "VRSFrameCopy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "VRSImgSimd.h"

#if VRS_IMG_X86
#include <immintrin.h>
#endif

namespace {

#if VRS_IMG_X86

// Streams whole vectors to an aligned destination; the ends go through memcpy.
// Four loads before four stores keep the reads ahead of the write combining.
// One body for each vector width, compiled for the instruction set it needs.
#define VRS_STREAM_COPY(NAME, V, LOAD, STORE)                                                               \
    void NAME(unsigned char* dst, const unsigned char* src, size_t bytes) {                                 \
        constexpr size_t kBytes = sizeof(V), kStep = 4 * sizeof(V);                                         \
        const size_t head = std::min(bytes, (kBytes - reinterpret_cast<uintptr_t>(dst) % kBytes) % kBytes); \
        std::memcpy(dst, src, head);                                                                        \
        dst += head, src += head, bytes -= head;                                                            \
        const size_t body = bytes / kStep * kStep;                                                          \
        for (size_t i = 0; i < body; i += kStep) {                                                          \
            const V a = LOAD(reinterpret_cast<const V*>(src + i));                                          \
            const V b = LOAD(reinterpret_cast<const V*>(src + i + kBytes));                                 \
            const V c = LOAD(reinterpret_cast<const V*>(src + i + 2 * kBytes));                             \
            const V d = LOAD(reinterpret_cast<const V*>(src + i + 3 * kBytes));                             \
            STORE(reinterpret_cast<V*>(dst + i), a);                                                        \
            STORE(reinterpret_cast<V*>(dst + i + kBytes), b);                                               \
            STORE(reinterpret_cast<V*>(dst + i + 2 * kBytes), c);                                           \
            STORE(reinterpret_cast<V*>(dst + i + 3 * kBytes), d);                                           \
        }                                                                                                   \
        std::memcpy(dst + body, src + body, bytes - body);                                                  \
        /* Streamed stores are ordered with later ones (another thread's view                               \
           of the frame included) only after a fence. */                                                    \
        _mm_sfence();                                                                                       \
    }

VRS_STREAM_COPY(StreamCopyBase, __m128i, _mm_loadu_si128, _mm_stream_si128)

VRS_TARGET_PUSH("avx2")
VRS_STREAM_COPY(StreamCopyAvx2, __m256i, _mm256_loadu_si256, _mm256_stream_si256)
VRS_TARGET_POP

#endif

}  // namespace

void VrsCopyFrame(unsigned char* dst, const unsigned char* src, size_t bytes, bool stream) {
#if VRS_IMG_X86
    if (stream) {
        // AVX-512's wider stores move no more through memory than AVX2's.
        if (VrsImagingSimd() >= VrsSimd::Avx2)
            StreamCopyAvx2(dst, src, bytes);
        else
            StreamCopyBase(dst, src, bytes);
        return;
    }
#else
    (void)stream;
#endif
    std::memcpy(dst, src, bytes);
}

void VrsCopyFrame(unsigned char* dst, const unsigned char* src, size_t bytes) {
    VrsCopyFrame(dst, src, bytes, VrsImagingStreams(bytes, bytes));
}
