// Internal: run-time choice between the builds of the hot kernels. Kernels are
// written once (always-inline templates, or vector operations behind a small
// per-target set of operations) and compiled for each x86-64 target below; the
// processor's feature bits pick one at run time, so the library runs on any
// x86-64 and uses the widest vectors the machine has. Elsewhere only the
// baseline build exists: on aarch64 it uses NEON, which every aarch64 has.
#pragma once

#include <cstddef>

// A region of functions built for one instruction set: GCC's target pragma, or
// clang's equivalent (the fuzz targets build this code with clang).
#define VRS_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define VRS_TARGET_PUSH(isa) \
    VRS_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define VRS_TARGET_POP VRS_PRAGMA(clang attribute pop)
#else
#define VRS_TARGET_PUSH(isa) VRS_PRAGMA(GCC push_options) VRS_PRAGMA(GCC target(isa))
#define VRS_TARGET_POP VRS_PRAGMA(GCC pop_options)
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define VRS_IMG_X86 1
#define VRS_TARGET_SSE4 __attribute__((target("sse4.1")))
#define VRS_TARGET_AVX2 __attribute__((target("avx2")))
#define VRS_TARGET_AVX512 __attribute__((target("avx512bw")))
#else
#define VRS_IMG_X86 0
#define VRS_TARGET_SSE4
#define VRS_TARGET_AVX2
#define VRS_TARGET_AVX512
#endif

#define VRS_INLINE inline __attribute__((always_inline))
// The same for a lambda: [&](int x) VRS_INLINE_LAMBDA { ... }
#define VRS_INLINE_LAMBDA __attribute__((always_inline))

// The kernel builds, narrowest first: each needs what the one before it needs.
// Baseline: x86-64 (SSE2), aarch64 (NEON) or the portable build; Sse4: SSE4.1; Avx2: AVX2;
// Avx512: AVX-512BW.
enum class VrsSimd { Baseline = 0, Sse4 = 1, Avx2 = 2, Avx512 = 3 };

// The widest build this processor runs.
VrsSimd VrsImagingCpuSimd();
// The build the kernels use: the processor's widest, at most the limit set by
// VrsImagingLimitSimd.
VrsSimd VrsImagingSimd();
// Tests and benchmarks: use no build wider than `limit` (VrsSimd::Avx512 lifts
// the limit). A limit above what the processor runs leaves the processor's
// widest in use. Returns the previous limit. Not for concurrent use with
// running kernels.
VrsSimd VrsImagingLimitSimd(VrsSimd limit);
// "baseline", "sse4", "avx2", "avx512".
const char* VrsImagingSimdName(VrsSimd build);

// Whether a kernel that reads `inBytes` and writes `outBytes` stores its output
// around the cache (streaming stores). When the two together exceed the
// last-level cache the output cannot stay there for its reader anyway, and a
// streamed line is written without first being read from memory: a third less
// memory traffic for a 24-bit demosaic, and the input stays cached.
bool VrsImagingStreams(size_t outBytes, size_t inBytes);
// Tests and benchmarks: stream when input and output together reach `bytes`
// (0: always, SIZE_MAX: never). Returns the previous setting. The default is
// the size of the last-level cache.
size_t VrsImagingSetStreamingBytes(size_t bytes);
// The size of the largest cache this process's first core shares.
size_t VrsLastLevelCacheBytes();
// The same from the processor's deterministic cache leaves (what the kernel's
// sysfs figures come from); 0 where it has none.
size_t VrsCacheBytesFromCpuid();
