// The copy out of the ring into the caller's buffer, streamed and not, in every
// build: each byte lands once at its place, whatever the alignment of either
// end and however the length divides into vectors, and nothing beyond the
// destination is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "VRSFrameCopy.h"
#include "VRSImgSimd.h"
#include "test_util.h"

namespace {

class FrameCopy : public EveryBuild {};
INSTANTIATE_TEST_SUITE_P(Builds, FrameCopy, kEveryBuild, BuildName);

TEST_P(FrameCopy, EveryByteLandsOnceAndNothingAroundIsTouched) {
    // Lengths around the head, the four-vector step and the tail of both
    // widths; offsets that leave the destination off every alignment, and the
    // ring's payload offset (12) on the source side.
    const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 1000, 4096 + 7};
    const size_t dstOffsets[] = {0, 1, 12, 16, 31};
    const size_t srcOffsets[] = {0, 3, 12, 32};
    constexpr size_t kGuard = 64;
    constexpr unsigned char kUntouched = 0xA5;
    Rng rng(7);
    for (const bool stream : {false, true}) {
        for (const size_t n : lengths) {
            for (const size_t d : dstOffsets) {
                for (const size_t s : srcOffsets) {
                    SCOPED_TRACE(testing::Message() << (stream ? "streamed" : "cached") << " copy of " << n
                                                    << " bytes, destination +" << d << ", source +" << s);
                    std::vector<unsigned char> src(s + n + kGuard);
                    for (auto& b : src) b = (unsigned char)rng.Next();
                    // 64-byte aligned base, so the offsets are the alignments.
                    std::vector<unsigned char> dstStore(kGuard + d + n + kGuard + 64, kUntouched);
                    unsigned char* base =
                        dstStore.data() + (64 - reinterpret_cast<uintptr_t>(dstStore.data()) % 64);
                    unsigned char* dst = base + kGuard + d;
                    VrsCopyFrame(dst, src.data() + s, n, stream);
                    ASSERT_EQ(0, std::memcmp(dst, src.data() + s, n));
                    for (unsigned char* p = dstStore.data(); p < dst; ++p)
                        ASSERT_EQ(kUntouched, *p) << "before";
                    for (unsigned char* p = dst + n; p < dstStore.data() + dstStore.size(); ++p)
                        ASSERT_EQ(kUntouched, *p) << "after";
                }
            }
        }
    }
}

// A whole 16-bit frame through the entry the capture uses, which streams a
// frame this size on any machine with a cache under 100 MiB.
TEST_P(FrameCopy, AFullFrameArrivesWhole) {
    const size_t bytes = size_t(6248) * 4176 * 2;
    std::vector<unsigned char> src(bytes + 12), dst(bytes, 0);
    Rng rng(11);
    for (auto& b : src) b = (unsigned char)rng.Next();
    VrsCopyFrame(dst.data(), src.data() + 12, bytes);
    EXPECT_EQ(0, std::memcmp(dst.data(), src.data() + 12, bytes));
}

// Where /sys is not the kernel's (under the virtual camera's test bed) the cache
// that decides streaming comes from the processor's own cache leaves; outside it,
// where the kernel's sysfs answers, both must give the same size.
TEST(CacheSize, TheProcessorsLeavesAgreeWithTheKernel) {
    const size_t fromCpuid = VrsCacheBytesFromCpuid();
    if (fromCpuid == 0) GTEST_SKIP() << "no deterministic cache leaves on this processor";
    EXPECT_EQ(fromCpuid, VrsLastLevelCacheBytes());
}

}  // namespace
