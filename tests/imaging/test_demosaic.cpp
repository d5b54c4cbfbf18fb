// Demosaicing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BayerReference.h"
#include "VRSBayer.h"
#include "VRSImgProcess.h"
#include "VRSWorkerPool.h"
#include "test_util.h"

namespace {

using namespace bayer_reference;

class Demosaic : public EveryBuild {};

// Streaming stores from `bytes` of input and output on (0: always, SIZE_MAX: never), and back.
class StreamingFor {
  public:
    explicit StreamingFor(size_t bytes) : saved_(VrsImagingSetStreamingBytes(bytes)) {}
    ~StreamingFor() { VrsImagingSetStreamingBytes(saved_); }
    StreamingFor(const StreamingFor&) = delete;
    StreamingFor& operator=(const StreamingFor&) = delete;

  private:
    size_t saved_;
};
INSTANTIATE_TEST_SUITE_P(Builds, Demosaic, kEveryBuild, BuildName);

// The output starts as 0xCD, so a byte the converter fails to write shows up as a mismatch in most
// comparisons. The checks are EXPECT because a function that returns a value cannot use ASSERT.
std::vector<uint8_t> Convert(const std::vector<uint8_t>& src, int w, int h, VRSImgProcess::BayerType t, CS cs,
                             bool fh = false, bool fv = false) {
    const int bpp = (cs == VRSImgProcess::CS_MONO8)                                  ? 1
                    : (cs == VRSImgProcess::CS_YUYV || cs == VRSImgProcess::CS_UYVY) ? 2
                                                                                     : 3;
    std::vector<uint8_t> out((size_t)w * h * bpp, 0xCD);
    std::vector<uint8_t> in = src;
    VRSImgProcess ip;
    EXPECT_TRUE(ip.ConvertColorBayer(in.data(), out.data(), w, h, t, fh, fv, cs));
    EXPECT_EQ(in, src);  // the source is not modified
    return out;
}

// The build a test asks for is the one the kernels use; a limit above what the
// processor runs leaves its widest build in use.
TEST_P(Demosaic, TheLimitPicksTheBuild) {
    EXPECT_EQ(VrsImagingSimd(), GetParam());
    const VrsSimd prev = VrsImagingLimitSimd(VrsSimd::Avx512);
    EXPECT_EQ(VrsImagingSimd(), VrsImagingCpuSimd());
    // Puts the earlier limit back, so the last check sees the build under test again.
    VrsImagingLimitSimd(prev);
    EXPECT_EQ(VrsImagingSimd(), GetParam());
}

// Averages of equal values stay 100. The luma weights sum to 1024, so Y is 100 as well, and the U
// and V weights sum to zero, which leaves the offset of 128.
TEST_P(Demosaic, UniformMosaic) {
    const int w = 70, h = 6;
    std::vector<uint8_t> src((size_t)w * h, 100);
    for (int t = 0; t < 4; ++t) {
        for (uint8_t v : Convert(src, w, h, (VRSImgProcess::BayerType)t, VRSImgProcess::CS_RGB24))
            ASSERT_EQ(v, 100);
        for (uint8_t v : Convert(src, w, h, (VRSImgProcess::BayerType)t, VRSImgProcess::CS_MONO8))
            ASSERT_EQ(v, 100);
        const auto yuv = Convert(src, w, h, (VRSImgProcess::BayerType)t, VRSImgProcess::CS_YUV444);
        for (size_t i = 0; i < yuv.size(); i += 3) {
            ASSERT_EQ(yuv[i], 100);
            ASSERT_EQ(yuv[i + 1], 128);
            ASSERT_EQ(yuv[i + 2], 128);
        }
        const auto yuyv = Convert(src, w, h, (VRSImgProcess::BayerType)t, VRSImgProcess::CS_YUYV);
        for (size_t i = 0; i < yuyv.size(); i += 4) {
            ASSERT_EQ(yuyv[i], 100);
            ASSERT_EQ(yuyv[i + 1], 128);
            ASSERT_EQ(yuyv[i + 2], 100);
            ASSERT_EQ(yuyv[i + 3], 128);
        }
    }
}

TEST_P(Demosaic, RedSitesOnly) {
    const int w = 40, h = 6;  // wide enough for the vector path
    std::vector<uint8_t> src((size_t)w * h, 0);
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) src[(size_t)y * w + x] = 200;  // RGGB red sites
    const auto out = Convert(src, w, h, VRSImgProcess::BAYER_RG, VRSImgProcess::CS_RGB24);
    // Pixel (2, 2) is a red site away from the border. Its green and blue neighbours are all 0, so
    // only its own 200 may appear; the three bytes are stored blue first.
    const size_t i = ((size_t)2 * w + 2) * 3;
    EXPECT_EQ(out[i], 0);        // B
    EXPECT_EQ(out[i + 1], 0);    // G
    EXPECT_EQ(out[i + 2], 200);  // R
}

// A 4 x 4 RGGB fixture computed by hand from the bilinear formulas.
const std::vector<uint8_t> kFixture = {10,  200, 30,  90,   //
                                       5,   60,  77,  14,   //
                                       91,  100, 3,   120,  //
                                       130, 41,  150, 16};

TEST_P(Demosaic, HandComputedRgb24) {
    const auto out = Convert(kFixture, 4, 4, VRSImgProcess::BAYER_RG, VRSImgProcess::CS_RGB24);
    auto px = [&](int x, int y) {
        const size_t i = ((size_t)y * 4 + x) * 3;
        return std::vector<int>{out[i], out[i + 1], out[i + 2]};
    };
    // Blue is the pixel itself, 60. Green is (200 + 5 + 77 + 100 + 2) >> 2 = 96 and red, from the
    // diagonals, is (10 + 30 + 91 + 3 + 2) >> 2 = 34.
    EXPECT_EQ(px(1, 1), (std::vector<int>{60, 96, 34}));   // blue site
    // Blue comes from left and right, (60 + 14 + 1) >> 1 = 37, and red from above and below, (30 +
    // 3 + 1) >> 1 = 17. In a red row, as in the next check, the two directions trade places.
    EXPECT_EQ(px(2, 1), (std::vector<int>{37, 77, 17}));   // green in a blue row
    EXPECT_EQ(px(1, 2), (std::vector<int>{51, 100, 47}));  // green in a red row
    EXPECT_EQ(px(2, 2), (std::vector<int>{33, 112, 3}));   // red site
    // border: copies of the nearest interior pixel
    EXPECT_EQ(px(0, 0), px(1, 1));
    EXPECT_EQ(px(3, 3), px(2, 2));
    EXPECT_EQ(px(3, 0), px(2, 1));
    EXPECT_EQ(px(0, 3), px(1, 2));
    // On an edge only the coordinate outside the interior moves: x goes from 0 to 1 and y stays 1.
    EXPECT_EQ(px(0, 1), px(1, 1));
    EXPECT_EQ(px(1, 0), px(1, 1));
}

TEST_P(Demosaic, HandComputedMonoAndYuv) {
    const auto grey = Convert(kFixture, 4, 4, VRSImgProcess::BAYER_RG, VRSImgProcess::CS_MONO8);
    EXPECT_EQ(grey[1 * 4 + 1], 73);  // (306*34 + 601*96 + 117*60) >> 10 = 75120 >> 10
    EXPECT_EQ(grey[0], 73);
    const auto yuv = Convert(kFixture, 4, 4, VRSImgProcess::BAYER_RG, VRSImgProcess::CS_YUV444);
    const size_t i = ((size_t)2 * 4 + 2) * 3;  // R 3, G 112, B 33
    EXPECT_EQ(yuv[i], 70);                     // 72091 >> 10
    // The shift rounds a negative sum down, not toward zero: -21700 / 1024 is about -21.2 and
    // becomes -22. Division in C++ would give -21, and so 107 here.
    EXPECT_EQ(yuv[i + 1], 106);                // (-21700 >> 10) + 128 = -22 + 128
    EXPECT_EQ(yuv[i + 2], 79);                 // (-49251 >> 10) + 128 = -49 + 128
}

// The valid filter codes are 512 to 515, so 511 and 516 lie just outside. A bad filter gives -26,
// and a bad method with a valid filter gives -29. The destination holds 48 bytes, enough for 4 x 4
// pixels at three bytes each.
TEST_P(Demosaic, BadFilterAndArguments) {
    std::vector<uint8_t> src(16, 1), dst(48, 0xEE);
    EXPECT_EQ(vrsbayer::dc1394_bayer_Bilinear(src.data(), dst.data(), 4, 4, 516), -26);
    EXPECT_EQ(vrsbayer::dc1394_bayer_Bilinear_Mono8(src.data(), dst.data(), 4, 4, 511), -26);
    EXPECT_EQ(vrsbayer::dc1394_bayer_Bilinear_YUV444(src.data(), dst.data(), 4, 4, 516), -26);
    EXPECT_EQ(vrsbayer::dc1394_bayer_Bilinear_YUYV(src.data(), dst.data(), 4, 4, 516), -26);
    EXPECT_EQ(vrsbayer::dc1394_bayer_Bilinear_UYVY(src.data(), dst.data(), 4, 4, 516), -26);
    EXPECT_EQ(vrsbayer::dc1394_bayer_decoding_8bit(src.data(), dst.data(), 4, 4, 516, 2), -26);
    EXPECT_EQ(vrsbayer::dc1394_bayer_decoding_8bit(src.data(), dst.data(), 4, 4, 512, 0), -29);
    // Has to come before the conversion that succeeds at the end, as that one does write to the
    // buffer.
    for (uint8_t v : dst) ASSERT_EQ(v, 0xEE);  // nothing written
    VRSImgProcess ip;
    EXPECT_FALSE(ip.ConvertColorBayer(nullptr, dst.data(), 4, 4, VRSImgProcess::BAYER_RG, false, false,
                                      VRSImgProcess::CS_RGB24));
    EXPECT_FALSE(ip.ConvertColorBayer(src.data(), nullptr, 4, 4, VRSImgProcess::BAYER_RG, false, false,
                                      VRSImgProcess::CS_RGB24));
    EXPECT_FALSE(
        ip.ConvertColorBayer(src.data(), dst.data(), 4, 4, VRSImgProcess::BAYER_RG, false, false, (CS)5));
    // With a width of 2 no column has a neighbour on both sides, so there is no interior pixel to
    // interpolate or to copy to the border.
    EXPECT_FALSE(ip.ConvertColorBayer(src.data(), dst.data(), 2, 4, VRSImgProcess::BAYER_RG, false, false,
                                      VRSImgProcess::CS_RGB24));
    // an unknown bayer type decodes as RGGB
    EXPECT_TRUE(ip.ConvertColorBayer(src.data(), dst.data(), 4, 4, (VRSImgProcess::BayerType)9, false, false,
                                     VRSImgProcess::CS_RGB24));
}

// The flip flags change only which pattern is assumed; the pixels are not moved. A horizontal flip
// swaps the columns of the 2 x 2 cell (RGGB to GRBG), a vertical one its rows (GBRG), and both
// together give BGGR. The odd height of 7 does not alter this.
TEST_P(Demosaic, FlipHDecodesRggbAsGrbg) {
    const int w = 50, h = 7;
    const auto src = RandomImage<uint8_t>(w, h, 255, 5);
    EXPECT_EQ(Convert(src, w, h, VRSImgProcess::BAYER_RG, VRSImgProcess::CS_RGB24, true, false),
              Convert(src, w, h, VRSImgProcess::BAYER_GR, VRSImgProcess::CS_RGB24));
    EXPECT_EQ(Convert(src, w, h, VRSImgProcess::BAYER_RG, VRSImgProcess::CS_RGB24, false, true),
              Convert(src, w, h, VRSImgProcess::BAYER_GB, VRSImgProcess::CS_RGB24));
    EXPECT_EQ(Convert(src, w, h, VRSImgProcess::BAYER_RG, VRSImgProcess::CS_MONO8, true, true),
              Convert(src, w, h, VRSImgProcess::BAYER_BG, VRSImgProcess::CS_MONO8));
}

TEST(DemosaicBorders, CopyBorders) {
    // 3 x 3, one channel
    std::vector<uint8_t> b = {0, 0, 0, 0, 5, 0, 0, 0, 0};
    // Only the top and bottom rows are filled here, each from the row next to it. The second call
    // then fills the left and right columns, and with them the corners, so all nine values become
    // 5.
    vrsbayer::CopyBorders<uint8_t>(b.data(), 3, 3, 1, true, false);
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 5, 0, 0, 5, 0, 0, 5, 0}));
    vrsbayer::CopyBorders<uint8_t>(b.data(), 3, 3, 1, false, true);
    EXPECT_EQ(b, (std::vector<uint8_t>(9, 5)));
    // two channels, columns only
    std::vector<uint8_t> c = {1, 2, 3, 4, 5, 6};  // 3 x 1 of (a, b)
    // The outer pixels take both channels of the middle one, so the pair 3, 4 is copied as a unit.
    vrsbayer::CopyBorders<uint8_t>(c.data(), 3, 1, 2, false, true);
    EXPECT_EQ(c, (std::vector<uint8_t>{3, 4, 3, 4, 3, 4}));
}

// ---------------------------------------------------------------------------
// Reference (BayerReference.h): every output byte from the formulas, one pixel at a time.

TEST_P(Demosaic, EveryOutputMatchesTheFormulas) {
    // Widths around one and more steps of each vector build (16, 32 and 64 pixels
    // after the border column), with and without a scalar tail.
    const int sizes[][2] = {{3, 3},  {4, 4},   {5, 3},   {3, 6},   {17, 5}, {18, 4},
                            {19, 3}, {33, 7},  {34, 5},  {35, 4},  {66, 9}, {67, 41},
                            {97, 6}, {130, 5}, {131, 4}, {194, 3}, {259, 4}};
    uint64_t seed = 7;
    for (auto& sz : sizes) {
        // Without its two border columns, a width of 34 has exactly 32 pixels to interpolate; 33
        // is one short of that and 35 leaves one over.
        const int w = sz[0], h = sz[1];
        const auto src = RandomImage<uint8_t>(w, h, 255, seed++);
        for (int t = 0; t < 4; ++t) {
            const auto type = (VRSImgProcess::BayerType)t;
            const int filter = ConvertBayerTypeToColorFilter(type);
            for (int c = 0; c <= 4; ++c) {
                const CS cs = (CS)c;
                const auto got = Convert(src, w, h, type, cs);
                const auto want = Reference(src, w, h, filter, cs);
                // Stops here on a length mismatch, since the loop below indexes both buffers by
                // the length of the first.
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ((int)got[i], (int)want[i])
                        << w << "x" << h << " filter " << filter << " space " << c << " byte " << i;
            }
        }
    }
}

// Outputs written around the cache (streaming stores, for frames larger than the
// cache) give the same bytes as cached ones wherever the output buffer starts:
// the aligned part of each row moves with the address, and the steps before and
// after it overlap it. Nothing outside the output is written.
TEST_P(Demosaic, StreamedOutputsAreTheSameAtEveryAlignment) {
    const StreamingFor streaming(0);
    const int sizes[][2] = {{35, 4}, {67, 5}, {98, 3}, {131, 4}, {259, 6}};
    const size_t offsets[] = {0, 1, 5, 13, 16, 31, 32, 47, 63};
    constexpr size_t kGuard = 64;
    uint64_t seed = 40;
    for (auto& sz : sizes) {
        const int w = sz[0], h = sz[1];
        const auto src = RandomImage<uint8_t>(w, h, 255, seed++);
        for (const CS cs : {VRSImgProcess::CS_RGB24, VRSImgProcess::CS_MONO8}) {
            const auto want =
                Reference(src, w, h, ConvertBayerTypeToColorFilter(VRSImgProcess::BAYER_GR), cs);
            for (const size_t offset : offsets) {
                SCOPED_TRACE(testing::Message()
                             << w << "x" << h << ", space " << cs << ", offset " << offset);
                std::vector<uint8_t> buf(kGuard + offset + want.size() + kGuard, 0xCD);
                std::vector<uint8_t> in = src;
                // The vector's storage is 16-byte aligned at least; the guard keeps the offset's meaning.
                uint8_t* out = buf.data() + kGuard + offset;
                ASSERT_TRUE(VRSImgProcess().ConvertColorBayer(in.data(), out, w, h, VRSImgProcess::BAYER_GR,
                                                              false, false, cs));
                EXPECT_TRUE(std::equal(want.begin(), want.end(), out));
                EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + kGuard + offset,
                                        [](uint8_t v) { return v == 0xCD; }));
                EXPECT_TRUE(std::all_of(buf.end() - kGuard, buf.end(), [](uint8_t v) { return v == 0xCD; }));
            }
        }
    }
}

// Extreme values: every rounding case of the averages in the vector path.
TEST_P(Demosaic, ExtremeValues) {
    const int w = 134, h = 8;
    std::vector<uint8_t> src((size_t)w * h);
    Rng r(3);
    // Mixing 255 with very small values pushes the averages to their limits: four neighbours of
    // 255 sum to 1022 with rounding, which no longer fits in 8 bits and must still come out as
    // 255.
    for (auto& v : src) v = (r.Next() & 1) ? 255 : (uint8_t)(r.Below(3));
    for (int t = 0; t < 4; ++t)
        for (int c : {0, 1}) {
            const auto type = (VRSImgProcess::BayerType)t;
            EXPECT_EQ(Convert(src, w, h, type, (CS)c),
                      Reference(src, w, h, ConvertBayerTypeToColorFilter(type), (CS)c));
        }
}

}  // namespace

namespace {

// Frames tall enough to be split between threads come out byte for byte as the
// per-pixel formulas say, however many threads share them.
TEST_P(Demosaic, SplitBetweenThreadsTheBytesAreTheSame) {
    VRSWorkerPool& pool = VRSWorkerPool::Instance();
    const int saved = pool.Threads();
    const int sizes[][2] = {{131, 300}, {64, 129}, {97, 1001}};
    uint64_t seed = 91;
    for (const int threads : {1, 2, 3, 8}) {
        pool.SetThreads(threads);
        // Frames written around the cache by some threads are complete when the call returns.
        const StreamingFor streaming(threads % 2 ? 0 : SIZE_MAX);
        for (auto& sz : sizes) {
            const int w = sz[0], h = sz[1];
            const auto src = RandomImage<uint8_t>(w, h, 255, seed++);
            for (const CS cs : {VRSImgProcess::CS_RGB24, VRSImgProcess::CS_MONO8, VRSImgProcess::CS_YUV444,
                                VRSImgProcess::CS_YUYV}) {
                SCOPED_TRACE(testing::Message()
                             << threads << " threads, " << w << "x" << h << ", space " << cs);
                const auto got = Convert(src, w, h, VRSImgProcess::BAYER_GB, cs);
                EXPECT_TRUE(got ==
                            Reference(src, w, h, ConvertBayerTypeToColorFilter(VRSImgProcess::BAYER_GB), cs));
            }
        }
    }
    pool.SetThreads(saved);
}

}  // namespace
