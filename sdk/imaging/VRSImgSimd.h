// Internal: run-time choice between the baseline x86-64 build of a kernel and
// its AVX2 build. Kernels are written once as always-inline templates and
// compiled into both; the processor's feature bits pick one at run time, so
// the library runs on any x86-64 and uses AVX2 where the machine has it.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
#define VRS_IMG_X86 1
#define VRS_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define VRS_IMG_X86 0
#define VRS_TARGET_AVX2
#endif

#define VRS_INLINE inline __attribute__((always_inline))

// True when the AVX2 builds of the kernels are used: the processor has AVX2
// and VrsImagingSetSimd(false) has not been called.
bool VrsImagingUseAvx2();
// Tests and benchmarks: force the baseline builds (false) or allow AVX2
// again (true). Returns the previous setting. Not for concurrent use with
// running kernels.
bool VrsImagingSetSimd(bool enabled);
