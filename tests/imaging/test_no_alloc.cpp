// No allocation per frame: the ring's hand-over, the transforms, the
// demosaic and the noisy-point filter run on what they were given. The test
// binary replaces the global operator new and counts calls while the kernels
// run (skipped under AddressSanitizer, which owns operator new).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "VRSImgBuf.h"
#include "VRSImgProcess.h"
#include "ZRN_NoiseRemoval.h"
#include "test_util.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VRS_COUNT_NEW 0
#else
#define VRS_COUNT_NEW 1
#endif

namespace {
// Atomic because the replaced operator new serves the whole process, so a thread other than the
// test's may reach it while the count runs.
std::atomic<long> gNews{0};
std::atomic<bool> gCounting{false};
}  // namespace

#if VRS_COUNT_NEW
// The replacements pair malloc with free by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // Relaxed order is enough: the counter is a bare tally, and no other data is read on the
    // strength of it.
    if (gCounting.load(std::memory_order_relaxed)) gNews.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken here for exhausted memory, while operator
    // new must return a non-null pointer even for size zero; so one byte is requested.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    // This form counts for itself and goes straight to malloc, so an array allocation adds one to
    // the tally, not two.
    if (gCounting.load(std::memory_order_relaxed)) gNews.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

class NoAlloc : public EveryBuild {};
INSTANTIATE_TEST_SUITE_P(Builds, NoAlloc, kEveryBuild, BuildName);

TEST_P(NoAlloc, PipelineRunsWithoutAllocating) {
#if !VRS_COUNT_NEW
    GTEST_SKIP() << "operator new belongs to the sanitizer";
#endif
    const int w = 640, h = 480;
    VRSImgBuf ring((unsigned)w * h * 2);
    VRSImgProcess ip;
    auto nr = std::make_unique<ZRN_NoiseRemoval::NoisyPointProc>();
    std::vector<uint16_t> work((size_t)w * h);
    nr->ProcParamSet(ZRN_NoiseRemoval::MODE_MEDIAN_3X3, ZRN_NoiseRemoval::MODE_MEDIAN_3X3, 0.01f, h, w,
                     work.data());
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    // Values run from 0 to 4000, so the shift by 4 further down gives at most 250 and fits a byte.
    const auto sky = RandomImage<uint16_t>(w, h, 4000, 9);

    // Everything the loop needs has been allocated by now; the tally is cleared before the flag
    // goes up, so setup is not counted.
    gNews = 0;
    gCounting = true;
    for (int frame = 0; frame < 3; ++frame) {
        unsigned char* slot = ring.IdleBufGet();
        ASSERT_NE(slot, nullptr);
        const unsigned n = (unsigned)w * h * 2 + 16;
        // The head mark and the tag must match what the ring checks at the end of the transfer, or
        // the insert returns BadEnvelope. Here n is 640 * 480 * 2 + 16 = 614416, and the tag 1 in
        // byte 2 is repeated at n - 3.
        std::memset(slot, 0, 12);
        slot[0] = 0x77, slot[1] = 0xEE, slot[2] = 1;
        std::memcpy(slot + 12, sky.data(), (size_t)w * h * 2);
        slot[n - 4] = 0, slot[n - 3] = 1, slot[n - 2] = 0x55, slot[n - 1] = 0xAA;
        ASSERT_EQ(ring.ImgBufInsert(n, false), VRSRingInsert::Published);
        unsigned len = 0;
        unsigned char* p = ring.ImgBufGet(len, 100);
        ASSERT_NE(p, nullptr);
        // The steps work in the slot on whatever the one before left there; pixel values are not
        // checked, only the allocation count and the return values.
        nr->ImgProc(h, w, true, 16, true, p);
        nr->ImgProc(h, w, true, 16, false, p);
        ip.FlipImage(p, w, h, true, true, true);
        ip.MakeImageBin(p, w / 2, h / 2, 2, true, true);
        ip.MakeImageBin(p, w / 4, h / 4, 2, true, false);
        // an 8-bit mosaic for the demosaic, in the same slot
        for (int i = 0; i < w * h; ++i) p[i] = (unsigned char)(sky[i] >> 4);
        ASSERT_TRUE(ip.ConvertColorBayer(p, rgb.data(), w, h, VRSImgProcess::BAYER_RG, true, false,
                                         VRSImgProcess::CS_RGB24));
        ASSERT_TRUE(ip.ConvertColorBayer(p, rgb.data(), w, h, VRSImgProcess::BAYER_RG, false, false,
                                         VRSImgProcess::CS_MONO8));
        ASSERT_TRUE(ip.ConvertColorBayer(p, rgb.data(), w, h, VRSImgProcess::BAYER_GB, false, false,
                                         VRSImgProcess::CS_YUYV));
        ring.ImgBufDel();
    }
    // Counting stops before the check, so allocations gtest may make while reporting a failure
    // stay out of the tally.
    gCounting = false;
    EXPECT_EQ(gNews.load(), 0);
    // positive control: the counter does see an allocation
    gCounting = true;
    std::unique_ptr<int> probe(new int(1));
    gCounting = false;
    // The tally was not reset after the loop, so 1 means none from the frames plus the probe; a
    // stray allocation above fails this check as well.
    EXPECT_EQ(gNews.load(), 1);
}

}  // namespace
