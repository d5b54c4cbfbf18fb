// Noisy-point removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "NoiseReference.h"
#include "VRSWorkerPool.h"
#include "ZRN_NoiseRemoval.h"
#include "test_util.h"

namespace {

using namespace ZRN_NoiseRemoval;
using namespace noise_reference;

// TEST_P cases on this fixture run once for each value in kEveryBuild; the plain TEST cases run
// once.
class Noise : public EveryBuild {};
INSTANTIATE_TEST_SUITE_P(Builds, Noise, kEveryBuild, BuildName);

// Keeps the filter and its work buffer together. ImgProc isn't handed the buffer, so the one given
// to ProcParamSet has to live, and stay where it is, as long as the filter is used.
struct Proc {
    std::unique_ptr<NoisyPointProc> p = std::make_unique<NoisyPointProc>();
    std::vector<uint16_t> work;
    // The sizes are upper limits: images may be smaller, but one more row or column than given
    // here is refused. The same mode goes into both mode arguments, so mono and colour calls can
    // be tested with one Proc.
    Proc(int maxRows, int maxCols, ModeType mode = MODE_MEDIAN_3X3, float ratio = 0.01f) {
        work.assign((size_t)maxRows * maxCols, 0);
        p->ProcParamSet(mode, mode, ratio, (unsigned short)maxRows, (unsigned short)maxCols, work.data());
    }
};

TEST(NoiseParams, Defaults) {
    NoisyPointProc* p = new NoisyPointProc;
    EXPECT_FLOAT_EQ(p->ThrRatio(), 0.01f);
    EXPECT_EQ(p->BitMask(), 0xFFFF);
    EXPECT_EQ(p->Mode(), MODE_MEDIAN_3X3);
    EXPECT_EQ(p->FixMode(), MODE_FIX);
    std::vector<uint16_t> img(64 * 64, 5);
    // A 64 x 64 image is large enough to be processed, so the 0 comes from the work buffer that
    // was never set.
    EXPECT_EQ(p->ImgProc(64, 64, true, 16, false, img.data()), 0);  // no work buffer
    delete p;
}

TEST(NoiseParams, RatioIsCappedAndBitMaskLimited) {
    Proc pr(64, 64, MODE_MEDIAN_3X3, 0.2f);
    EXPECT_FLOAT_EQ(pr.p->ThrRatio(), 0.05f);
    pr.p->ImgParamSet(64, 64, true, 12, false);
    // The mask keeps the top bits of a 16-bit value: 12 bits clear the low 4 and give 0xFFF0, 10
    // bits clear the low 6 and give 0xFFC0.
    EXPECT_EQ(pr.p->BitMask(), 0xFFF0);
    pr.p->ImgParamSet(64, 64, true, 8, false);  // limited to 10
    EXPECT_EQ(pr.p->BitMask(), 0xFFC0);
    pr.p->ImgParamSet(64, 64, true, 20, false);  // limited to 16
    EXPECT_EQ(pr.p->BitMask(), 0xFFFF);
    EXPECT_EQ(pr.p->Rows(), 64);
    EXPECT_EQ(pr.p->Cols(), 64);
}

TEST_P(Noise, SmallOrOversizedImagesAreNotProcessed) {
    Proc pr(1000, 1000);
    // One side of 31 is enough to refuse the image, whichever side it is; 32 x 32 is processed in
    // the reference tests. The hot pixel must survive, which shows that the data was left alone
    // and not just that the count was 0.
    std::vector<uint16_t> img(31 * 1000, 100);
    img[500] = 60000;
    EXPECT_EQ(pr.p->ImgProc(31, 1000, true, 16, false, img.data()), 0);
    EXPECT_EQ(img[500], 60000);
    EXPECT_EQ(pr.p->ImgProc(1000, 31, true, 16, false, img.data()), 0);
    Proc small(64, 64);
    // 65 * 64 values hold both shapes tried, 65 x 64 and 64 x 65, each one past the limit in a
    // single direction.
    std::vector<uint16_t> big(65 * 64, 100);
    EXPECT_EQ(small.p->ImgProc(65, 64, true, 16, false, big.data()), 0);
    EXPECT_EQ(small.p->ImgProc(64, 65, true, 16, false, big.data()), 0);
}

TEST_P(Noise, OneHotPixelOnAFlatMonoImage) {
    Proc pr(100, 100);
    std::vector<uint16_t> img(100 * 80, 1000);
    // Pixel x = 41, y = 37 of an image 80 wide and 100 high. As the sides differ, swapped rows and
    // columns would not go unnoticed.
    img[37 * 80 + 41] = 11000;
    EXPECT_EQ(pr.p->ImgProc(100, 80, true, 16, false, img.data()), 1);
    for (uint16_t v : img) ASSERT_EQ(v, 1000);
}

TEST_P(Noise, TenRaisedPixelsAllCorrected) {
    // N = (int)(4096 * 0.01) = 40: the threshold stays at 1, all 10 are fixed.
    Proc pr(64, 64);
    std::vector<uint16_t> img(64 * 64, 500);
    // Pairs are x, y. No two points share a 3 x 3 window, so each median sees one 900 among eight
    // 500s and gives back exactly 500.
    const int pos[10][2] = {{5, 5},   {10, 20}, {30, 30}, {40, 8}, {50, 50},
                            {20, 45}, {60, 12}, {33, 60}, {2, 40}, {45, 25}};
    for (auto& p : pos) img[p[1] * 64 + p[0]] = 900;
    EXPECT_EQ(pr.p->ImgProc(64, 64, true, 16, false, img.data()), 10);
    for (uint16_t v : img) ASSERT_EQ(v, 500);
    EXPECT_EQ(pr.p->ThrCalc(CH_MONO), 1);
}

TEST_P(Noise, ColourHotPixelAtTheCornerIsJudgedByItsPlane) {
    Proc pr(64, 64);
    // Planes at different levels; a hot pixel at (0, 0) of plane 1.
    std::vector<uint16_t> img(64 * 64);
    // Plane 1 (x and y even) is 1000, plane 3 (both odd) is 3000 and the cells between are 2000. A
    // correction that used the direct neighbours would write 2000 or 3000 at (0, 0) and not 1000.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) img[y * 64 + x] = ((x ^ y) & 1) ? 2000 : ((y & 1) ? 3000 : 1000);
    const auto clean = img;
    img[0] = 9000;
    EXPECT_EQ(pr.p->ImgProc(64, 64, true, 16, true, img.data()), 1);
    // Comparing the whole image also shows that the steps between planes, up to 2000 high, were
    // not taken for noise.
    EXPECT_EQ(img, clean);
    // The same spot of the hot pixel at (1, 1) of plane 3.
    img[65] = 9000;
    EXPECT_EQ(pr.p->ImgProc(64, 64, true, 16, true, img.data()), 1);
    EXPECT_EQ(img, clean);
}

// ---------------------------------------------------------------------------
// Reference (NoiseReference.h): the algorithm as defined, one plane after another.

// A noisy sky: background, noise, a few "stars" and hot and cold pixels.
template <class T>
std::vector<T> Sky(int w, int h, uint64_t seed) {
    Rng r(seed);
    const int top = sizeof(T) == 2 ? 65535 : 255;
    // In 16 bits the background is 3276 plus 0 to 399, in 8 bits 12 plus 0 to 11.
    const int bg = top / 20, noise = sizeof(T) == 2 ? 400 : 12;
    std::vector<T> img((size_t)w * h);
    for (auto& v : img) v = (T)(bg + (int)r.Below(noise));
    for (int s = 0; s < w * h / 400; ++s) {
        const int cx = (int)r.Below(w), cy = (int)r.Below(h), amp = (int)r.Below(top / 2);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                // The star falls off with the squared distance: the full amp at the centre, a half
                // beside it, a ninth at the corners of the 5 x 5 patch. The sum is kept in an int
                // because it can pass the top of T before it is clamped.
                const int v = img[(size_t)y * w + x] + amp / (1 + dx * dx + dy * dy);
                img[(size_t)y * w + x] = (T)std::min(v, top);
            }
    }
    // Hot and cold pixels come after the stars, so no star is added on top of them: they stay
    // within 9 of the top or below 5. A 32 x 32 image gets 1024 / 300 = 3 of them at most, as
    // positions may repeat.
    for (int k = 0; k < w * h / 300; ++k)
        img[r.Below(w * h)] = (T)((r.Next() & 1) ? top - (int)r.Below(10) : r.Below(5));
    return img;
}

// Runs the filter and the reference on copies of the same image and compares the count first, then
// each pixel. The image depends only on its size, type and seed, so a failure can be repeated.
template <class T>
void CompareWithReference(int w, int h, bool colour, int mode, uint64_t seed, float ratio = 0.01f) {
    auto img = Sky<T>(w, h, seed);
    auto ref = img;
    const int want = RefProc(ref, h, w, colour, mode, ratio);
    // With limits unlike the image's own size, a filter that took its row step from the limits
    // would give wrong pixels.
    Proc pr(h + 3, w + 5, (ModeType)mode, ratio);  // work buffer larger than the image
    const int got =
        pr.p->ImgProc((unsigned short)h, (unsigned short)w, sizeof(T) == 2, 16, colour, img.data());
    EXPECT_EQ(got, want) << w << "x" << h << (colour ? " colour" : " mono") << " mode " << mode;
    // Without this, two sides that both did nothing would pass as equal.
    EXPECT_GT(want, 0);
    for (size_t i = 0; i < img.size(); ++i)
        ASSERT_EQ((int)img[i], (int)ref[i]) << w << "x" << h << (colour ? " colour" : " mono") << " mode "
                                            << mode << " pixel " << i % w << "," << i / w;
}

TEST_P(Noise, MatchesTheReference16) {
    // From the smallest accepted size upwards, with odd widths and heights, for which the colour
    // planes don't divide evenly.
    const int sizes[][2] = {{32, 32}, {64, 64}, {65, 63}, {100, 37}, {257, 130}, {300, 200}, {517, 301}};
    uint64_t seed = 11;
    for (auto& s : sizes)
        for (bool colour : {false, true}) CompareWithReference<uint16_t>(s[0], s[1], colour, 0, seed++);
}

TEST_P(Noise, MatchesTheReference8) {
    const int sizes[][2] = {{32, 32}, {65, 63}, {300, 200}};
    uint64_t seed = 21;
    for (auto& s : sizes)
        for (bool colour : {false, true}) CompareWithReference<uint8_t>(s[0], s[1], colour, 0, seed++);
}

TEST_P(Noise, MatchesTheReference5x5) {
    uint64_t seed = 31;
    // Mode 1 takes the 5 x 5 median; the other reference tests use mode 0, the 3 x 3 one.
    for (bool colour : {false, true}) {
        CompareWithReference<uint16_t>(64, 64, colour, 1, seed++);
        CompareWithReference<uint16_t>(101, 67, colour, 1, seed++);
        CompareWithReference<uint8_t>(70, 40, colour, 1, seed++);
    }
}

TEST_P(Noise, MatchesTheReferenceAtOtherRatios) {
    // 0.05 is the highest ratio that isn't capped, so filter and reference work with the same
    // value. At 0.001 the mono image of 60000 pixels gives N = 60, and at 0 N is 0.
    CompareWithReference<uint16_t>(300, 200, true, 0, 41, 0.05f);
    CompareWithReference<uint16_t>(300, 200, false, 0, 42, 0.001f);
    CompareWithReference<uint16_t>(300, 200, true, 0, 43, 0.0f);
}

// The sampled rows (row pairs 16k + 1) carry strong noise in a few places, the
// rest of the frame is quiet: the bound taken from the sample is too high and
// the full histogram must be built instead. Results still match.
TEST_P(Noise, MisleadingSampleFallsBackToTheFullHistogram) {
    // With h = 256 the noisy rows are 2, 3, 34, 35 and so on, 16 in all, with 18 raised pixels in
    // each. That is 288 of the 6400 sampled pixels, or 4.5 %, but under 0.3 % of the frame's
    // 102400.
    const int w = 400, h = 256;
    for (bool colour : {false, true}) {
        Rng r(77);
        std::vector<uint16_t> img((size_t)w * h);
        for (auto& v : img) v = (uint16_t)(3000 + r.Below(20));
        for (int y = 0; y < h; ++y) {
            if ((y >> 1) % 16 != 1) continue;
            for (int x = 0; x < w; x += 23) img[(size_t)y * w + x] = (uint16_t)(20000 + r.Below(20000));
        }
        auto ref = img;
        const int want = RefProc(ref, h, w, colour, 0);
        Proc pr(h, w);
        EXPECT_EQ(pr.p->ImgProc(h, w, true, 16, colour, img.data()), want);
        EXPECT_EQ(img, ref);
    }
}

// Passes split between threads count into separate histograms and correct
// separate rows: thresholds, corrections and counts are those of the reference
// (and of one thread) for every split, the fallback to the full histogram too.
TEST_P(Noise, SplitBetweenThreadsTheBytesAreTheSame) {
    VRSWorkerPool& pool = VRSWorkerPool::Instance();
    // The pool is shared by the whole process, so its thread count is saved here and put back at
    // the end, or later tests would run with the last count tried.
    const int saved = pool.Threads();
    const int sizes[][2] = {{300, 200}, {97, 1001}, {64, 130}};
    // One thread gives the unsplit run; the reference doesn't depend on the count, so agreement
    // with it for each count makes the splits agree with one another.
    for (const int threads : {1, 2, 3, 8}) {
        pool.SetThreads(threads);
        SCOPED_TRACE(testing::Message() << threads << " threads");
        uint64_t seed = 51;
        for (auto& s : sizes)
            for (bool colour : {false, true}) {
                CompareWithReference<uint16_t>(s[0], s[1], colour, 0, seed++);
                CompareWithReference<uint8_t>(s[0], s[1], colour, 0, seed++);
            }
        // a sample that misleads the bound: the full histogram, after a split pass
        const int w = 200, h = 512;
        Rng r(78);
        std::vector<uint16_t> img((size_t)w * h);
        for (auto& v : img) v = (uint16_t)(3000 + r.Below(20));
        for (int y = 0; y < h; ++y)
            if ((y >> 1) % 16 == 1)
                for (int x = 0; x < w; x += 23) img[(size_t)y * w + x] = (uint16_t)(20000 + r.Below(20000));
        for (bool colour : {false, true}) {
            // Both sides work in place, so mono and colour each start from fresh copies of the one
            // image.
            auto got = img, ref = img;
            const int want = RefProc(ref, h, w, colour, 0);
            Proc pr(h, w);
            EXPECT_EQ(pr.p->ImgProc(h, w, true, 16, colour, got.data()), want);
            EXPECT_EQ(got, ref);
        }
    }
    // An ASSERT that fails inside CompareWithReference returns from that helper only, so this line
    // is still reached.
    pool.SetThreads(saved);
}

TEST_P(Noise, SinglePlaneCalls) {
    const int w = 96, h = 80;
    auto img = Sky<uint16_t>(w, h, 5);
    for (int ch = 1; ch <= 3; ++ch) {
        auto a = img, ref = img;
        Proc pr(h, w);
        // NoisyPointRemove gets just a plane and the data, so size, depth and colour must be set
        // first; ImgProc takes them as arguments.
        pr.p->ImgParamSet(h, w, true, 16, true);
        const int want = RefPlaneProc(ref, h, w, ch, 0, 0.01f);
        EXPECT_EQ(pr.p->NoisyPointRemove((BayerChType)ch, a.data()), want) << "plane " << ch;
        // The whole image is compared, so a change to a pixel of another plane fails too.
        EXPECT_EQ(a, ref) << "plane " << ch;
    }
}

TEST(NoiseModes, UnknownModeDoesNothing) {
    // Mode 2 is neither the 3 x 3 nor the 5 x 5 mode. The image size is valid and a hot pixel is
    // present, so only the mode can explain the 0.
    Proc pr(64, 64, (ModeType)2);
    std::vector<uint16_t> img(64 * 64, 100);
    img[64 * 10 + 10] = 50000;
    EXPECT_EQ(pr.p->ImgProc(64, 64, true, 16, false, img.data()), 0);
    EXPECT_EQ(pr.p->ImgProc(64, 64, true, 16, true, img.data()), 0);
    EXPECT_EQ(img[64 * 10 + 10], 50000);
}

TEST(NoisePrimitives, SortsAndMedians) {
    uint16_t a = 9, b = 3, c = 5;
    NoisyPointProc::Sqrt3(a, b, c);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 9);
    // every permutation of five distinct values sorts
    uint16_t base[5] = {1, 2, 3, 4, 5};
    // next_permutation visits all 120 orders only when it starts from the sorted one.
    std::sort(base, base + 5);
    do {
        uint16_t v[5];
        // Sqrt5 sorts in place, so it gets a copy; sorting base itself would undo the step to the
        // next permutation.
        std::memcpy(v, base, sizeof v);
        NoisyPointProc::Sqrt5(v);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(v[i], i + 1);
    } while (std::next_permutation(base, base + 5));
    const uint16_t lo[3] = {1, 2, 3}, mid[3] = {4, 8, 5}, hi[3] = {9, 9, 6};
    EXPECT_EQ(NoisyPointProc::Median3x3Calc(lo, mid, hi), 5);  // median of 1 4 9 2 8 9 3 5 6
    Rng r(1);
    for (int t = 0; t < 200; ++t) {
        uint16_t w[25], s[25];
        // Values below 50 make repeats likely among 25 draws, so ties are covered. Index 12 of the
        // sorted copy is the middle one, with 12 values on either side.
        for (int i = 0; i < 25; ++i) w[i] = s[i] = (uint16_t)r.Below(50);
        std::sort(s, s + 25);
        EXPECT_EQ(NoisyPointProc::_Median5x5Calc(w), s[12]);
    }
}

}  // namespace
