// Flips, host binning, the flip-to-Bayer table, colour binning and
// region extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "VRSImgProcess.h"
#include "VRSWorkerPool.h"
#include "test_util.h"

namespace {

using BT = VRSImgProcess::BayerType;

class Transforms : public EveryBuild {};
INSTANTIATE_TEST_SUITE_P(Builds, Transforms, kEveryBuild, BuildName);

// The transforms take a byte pointer for both depths and learn from a flag that the values are
// 16-bit. The pointer is valid only while the vector isn't resized.
unsigned char* Bytes(std::vector<uint16_t>& v) {
    return reinterpret_cast<unsigned char*>(v.data());
}

TEST_P(Transforms, FlipSmallCases) {
    VRSImgProcess ip;
    std::vector<uint8_t> a = {1, 2, 3};
    // The arguments after the data are width, height, the 16-bit flag, horizontal flip and
    // vertical flip.
    ip.FlipImage(a.data(), 3, 1, false, true, false);
    EXPECT_EQ(a, (std::vector<uint8_t>{3, 2, 1}));

    std::vector<uint8_t> b = {1, 2, 3, 4};
    // Both flips together turn the image by 180 degrees, which for packed rows is the whole buffer
    // read backwards.
    ip.FlipImage(b.data(), 2, 2, false, true, true);
    EXPECT_EQ(b, (std::vector<uint8_t>{4, 3, 2, 1}));

    std::vector<uint8_t> c = {1, 2, 3};  // 1 wide, 3 high
    ip.FlipImage(c.data(), 1, 3, false, false, true);
    EXPECT_EQ(c, (std::vector<uint8_t>{3, 2, 1}));

    std::vector<uint8_t> d = {1, 2, 3, 4};
    ip.FlipImage(d.data(), 2, 2, false, false, false);
    EXPECT_EQ(d, (std::vector<uint8_t>{1, 2, 3, 4}));
    ip.FlipImage(nullptr, 2, 2, false, true, true);  // no crash
}

TEST_P(Transforms, Flip16BitSmall) {
    VRSImgProcess ip;
    std::vector<uint16_t> a = {1000, 2000, 3000, 40000, 50000, 60000};  // 3 x 2
    // The three calls work on the same buffer, so each expected result starts from the one before.
    // The last flips both ways and undoes the first two. Reversing bytes and not values would show
    // at once: 1000 is 0x03E8 and would turn into 0xE803.
    ip.FlipImage(Bytes(a), 3, 2, true, true, false);
    EXPECT_EQ(a, (std::vector<uint16_t>{3000, 2000, 1000, 60000, 50000, 40000}));
    ip.FlipImage(Bytes(a), 3, 2, true, false, true);
    EXPECT_EQ(a, (std::vector<uint16_t>{60000, 50000, 40000, 3000, 2000, 1000}));
    ip.FlipImage(Bytes(a), 3, 2, true, true, true);
    EXPECT_EQ(a, (std::vector<uint16_t>{1000, 2000, 3000, 40000, 50000, 60000}));
}

// Pixel (x, y) of the flipped image equals pixel (x', y') of the original.
template <class T>
void CheckFlip(int w, int h, bool fh, bool fv, uint64_t seed) {
    const auto orig = RandomImage<T>(w, h, sizeof(T) == 1 ? 255 : 65535, seed);
    auto img = orig;
    VRSImgProcess ip;
    ip.FlipImage(reinterpret_cast<unsigned char*>(img.data()), w, h, sizeof(T) == 2, fh, fv);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = fh ? w - 1 - x : x, sy = fv ? h - 1 - y : y;
            ASSERT_EQ(img[(size_t)y * w + x], orig[(size_t)sy * w + sx])
                << w << "x" << h << " fh=" << fh << " fv=" << fv << " at " << x << "," << y;
        }
}

TEST_P(Transforms, FlipMatchesTheMirrorMapping) {
    // One-pixel sides, odd sides with a middle row or column that maps to itself, and widths on
    // both sides of 64.
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {7, 5}, {64, 3}, {65, 4}, {97, 33}, {333, 7}, {1024, 2}};
    uint64_t seed = 1;
    for (auto& s : sizes)
        for (int f = 1; f < 4; ++f) {
            CheckFlip<uint8_t>(s[0], s[1], f & 1, f & 2, seed++);
            CheckFlip<uint16_t>(s[0], s[1], f & 1, f & 2, seed++);
        }
}

// Tall frames are split between threads: the mapping holds for every split.
TEST_P(Transforms, FlipSplitBetweenThreadsMatchesTheMirrorMapping) {
    VRSWorkerPool& pool = VRSWorkerPool::Instance();
    // The thread count belongs to the shared pool and is put back after the loops; a failed ASSERT
    // in CheckFlip leaves only that helper, so the restore still runs.
    const int saved = pool.Threads();
    uint64_t seed = 77;
    for (const int threads : {2, 3, 8})
        for (const int h : {129, 300, 1001}) {
            pool.SetThreads(threads);
            for (int f = 1; f < 4; ++f) {
                CheckFlip<uint8_t>(67, h, f & 1, f & 2, seed++);
                CheckFlip<uint16_t>(67, h, f & 1, f & 2, seed++);
            }
        }
    pool.SetThreads(saved);
}

TEST(TransformsTable, BayerConversionWhenFlip) {
    VRSImgProcess ip;
    const BT in[4] = {VRSImgProcess::BAYER_RG, VRSImgProcess::BAYER_BG, VRSImgProcess::BAYER_GR,
                      VRSImgProcess::BAYER_GB};
    const BT hOnly[4] = {VRSImgProcess::BAYER_GR, VRSImgProcess::BAYER_GB, VRSImgProcess::BAYER_RG,
                         VRSImgProcess::BAYER_BG};
    const BT vOnly[4] = {VRSImgProcess::BAYER_GB, VRSImgProcess::BAYER_GR, VRSImgProcess::BAYER_BG,
                         VRSImgProcess::BAYER_RG};
    const BT both[4] = {VRSImgProcess::BAYER_BG, VRSImgProcess::BAYER_RG, VRSImgProcess::BAYER_GB,
                        VRSImgProcess::BAYER_GR};
    // A horizontal flip swaps RG with GR and BG with GB, a vertical one RG with GB and BG with GR.
    // Doing both is one after the other: RG becomes GR, then BG. Applying the same flip twice
    // gives back the first layout.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ip.BayerConversionWhenFlip(in[i], true, false), hOnly[i]);
        EXPECT_EQ(ip.BayerConversionWhenFlip(in[i], false, true), vOnly[i]);
        EXPECT_EQ(ip.BayerConversionWhenFlip(in[i], true, true), both[i]);
        EXPECT_EQ(ip.BayerConversionWhenFlip(in[i], false, false), in[i]);
    }
    // Values outside the four layouts come back unchanged; they aren't mapped to a default.
    EXPECT_EQ(ip.BayerConversionWhenFlip((BT)7, true, true), (BT)7);
    EXPECT_EQ(ip.BayerConversionWhenFlip((BT)-1, true, false), (BT)-1);
}

// The table agrees with what a flip does to a 4 x 4 mosaic of colour labels
// of even size: the flipped top-left cell names the new layout.
TEST(TransformsTable, TableAgreesWithFlippingALabelledMosaic) {
    // colour letters of the top-left cell for each layout, row by row
    const char* cell[4] = {"RGGB", "BGGR", "GRBG", "GBRG"};
    VRSImgProcess ip;
    // t serves both as the layout's enum value and as the index into cell, so the strings must
    // stay in enum order: RG, BG, GR, GB.
    for (int t = 0; t < 4; ++t)
        for (int f = 1; f < 4; ++f) {
            const bool fh = f & 1, fv = f & 2;
            std::vector<uint8_t> m(16);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) m[y * 4 + x] = (uint8_t)cell[t][(y & 1) * 2 + (x & 1)];
            ip.FlipImage(m.data(), 4, 4, false, fh, fv);
            // Indices 0, 1, 4 and 5 are the top-left 2 x 2 cell, as a row is 4 bytes long.
            const std::string got = {(char)m[0], (char)m[1], (char)m[4], (char)m[5]};
            const int r = (int)ip.BayerConversionWhenFlip((BT)t, fh, fv);
            EXPECT_EQ(got, cell[r]) << "layout " << t << " flip " << f;
        }
}

TEST(TransformsTable, ConvertBayerTypeToColorFilter) {
    EXPECT_EQ(ConvertBayerTypeToColorFilter(VRSImgProcess::BAYER_RG), 512);
    EXPECT_EQ(ConvertBayerTypeToColorFilter(VRSImgProcess::BAYER_BG), 515);
    EXPECT_EQ(ConvertBayerTypeToColorFilter(VRSImgProcess::BAYER_GR), 514);
    EXPECT_EQ(ConvertBayerTypeToColorFilter(VRSImgProcess::BAYER_GB), 513);
    // Unlike the flip table, this function maps an unknown layout to a default, the value of
    // BAYER_RG.
    EXPECT_EQ(ConvertBayerTypeToColorFilter((BT)-1), 512);
    EXPECT_EQ(ConvertBayerTypeToColorFilter((BT)4), 512);
}

TEST_P(Transforms, MonoBin16SaturatesTheSum) {
    VRSImgProcess ip;
    std::vector<uint16_t> a(8, 20000);  // 4 x 2 input
    // Width and height are those of the output, here 2 x 1, so the call reads 4 x 2 values. Each
    // block sums to 80000; cut to 16 bits that would be 14464, so the test tells clamping from
    // wrapping.
    ip.MakeImageBin(Bytes(a), 2, 1, 2, true, false);
    EXPECT_EQ(a[0], 65535);
    EXPECT_EQ(a[1], 65535);
}

TEST_P(Transforms, MonoBinSumsBlocks) {
    VRSImgProcess ip;
    // 4 x 4 8-bit input, 2 x 2 output
    std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100, 100, 120, 120};
    // The result is written packed at the start of the same buffer, with rows of 2 and not 4, so
    // a[2] is the first pixel of the second output row.
    ip.MakeImageBin(a.data(), 2, 2, 2, false, false);
    EXPECT_EQ(a[0], 1 + 2 + 5 + 6);
    EXPECT_EQ(a[1], 3 + 4 + 7 + 8);
    EXPECT_EQ(a[2], 9 + 10 + 100 + 100);  // 219
    EXPECT_EQ(a[3], 255);                 // 11 + 12 + 120 + 120 = 263, saturated
}

TEST_P(Transforms, ColourBin8TakesSameColourPixels) {
    VRSImgProcess ip;
    // 4 x 4 mosaic -> 2 x 2: output (0,0) sums input (0,0), (2,0), (0,2), (2,2)
    std::vector<uint8_t> a(16);
    for (int i = 0; i < 16; ++i) a[i] = (uint8_t)(i + 1);
    // Binning overwrites its input, so the expected sums are read from a copy.
    const std::vector<uint8_t> in = a;
    ip.MakeImageBin(a.data(), 2, 2, 2, false, true);
    auto P = [&](int x, int y) { return (int)in[y * 4 + x]; };
    // Pixels two apart have the same colour. With values 1 to 16 the four sums are 24, 28, 40 and
    // 44, all below 255, so no error is hidden by the clamp.
    EXPECT_EQ(a[0], std::min(255, P(0, 0) + P(2, 0) + P(0, 2) + P(2, 2)));
    EXPECT_EQ(a[1], std::min(255, P(1, 0) + P(3, 0) + P(1, 2) + P(3, 2)));
    EXPECT_EQ(a[2], std::min(255, P(0, 1) + P(2, 1) + P(0, 3) + P(2, 3)));
    EXPECT_EQ(a[3], std::min(255, P(1, 1) + P(3, 1) + P(1, 3) + P(3, 3)));
}

TEST_P(Transforms, BinOneOrNullLeavesTheBufferAlone) {
    VRSImgProcess ip;
    std::vector<uint8_t> a = {9, 8, 7, 6};
    ip.MakeImageBin(a.data(), 2, 2, 1, false, false);
    ip.MakeImageBin(a.data(), 2, 2, 1, false, true);
    // A factor of 0 must be turned away as well, and not be used as a size or a divisor.
    ip.MakeImageBin(a.data(), 2, 2, 0, false, true);
    ip.MakeImageBin(nullptr, 2, 2, 2, false, true);
    EXPECT_EQ(a, (std::vector<uint8_t>{9, 8, 7, 6}));
}

// Reference forms written from the formulas, one output at a time,
// reading an untouched copy of the input.
template <class T>
std::vector<T> RefMonoBin(const std::vector<T>& in, int w, int h, int bin, unsigned maxV) {
    // Each output is the sum of a bin x bin block, clamped once at the end. The sum is wider than
    // T, so it can't wrap on the way.
    std::vector<T> out((size_t)w * h);
    const int W = w * bin;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned long long s = 0;
            for (int k = 0; k < bin; ++k)
                for (int l = 0; l < bin; ++l) s += in[(size_t)(y * bin + k) * W + x * bin + l];
            out[(size_t)y * w + x] = (T)std::min<unsigned long long>(s, maxV);
        }
    return out;
}

template <class T>
std::vector<T> RefColourBin(const std::vector<T>& in, int width, int height, int bin, unsigned maxV) {
    std::vector<T> out((size_t)width * height);
    // W is the input's row length and limit its number of pixels, both in 64 bits.
    const long long W = (long long)width * bin, limit = (long long)width * height * bin * bin;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            // Output pixels go in pairs, and a pair covers 2 * bin input columns. For bin = 2, j =
            // 3 starts at column 4 + 1 = 5 and takes columns 5 and 7, all of the same parity as j.
            // Rows work in the same way.
            const long long c = 2LL * bin * (j / 2) + (j % 2), r = 2LL * bin * (i / 2) + (i % 2);
            unsigned long long s = 0;
            for (int k = 0; k < bin; ++k)
                for (int l = 0; l < bin; ++l) {
                    const long long col = c + 2 * l, idx = (r + 2 * k) * W + col;
                    // With an odd output size the last block reaches past the input: width 3 and
                    // bin 2 give W = 6, and j = 2 would take columns 4 and 6. Column 6 is left
                    // out, or it would be read from the next row. The second test drops rows below
                    // the image. The sum isn't scaled up for the pixels left out.
                    if (col < W && idx < limit) s += in[idx];
                }
            out[(size_t)i * width + j] = (T)std::min<unsigned long long>(s, maxV);
        }
    return out;
}

template <class T>
void CheckBins(bool colour) {
    VRSImgProcess ip;
    const unsigned maxV = sizeof(T) == 1 ? 255 : 65535;
    // Output sizes; the input is bin times larger each way. The odd ones reach the cut-off blocks
    // of colour binning.
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 7}, {16, 6}, {37, 11}, {100, 8}, {64, 64}};
    uint64_t seed = 99;
    for (int bin = 2; bin <= 5; ++bin)
        for (auto& s : sizes) {
            const int w = s[0], h = s[1];
            // values up to maxV / 2 so that some sums saturate and some do not
            auto buf = RandomImage<T>(w * bin, h * bin, maxV / (bin * bin) * 2, seed++);
            const auto in = buf;
            ip.MakeImageBin(reinterpret_cast<unsigned char*>(buf.data()), w, h, bin, sizeof(T) == 2, colour);
            const auto ref = colour ? RefColourBin(in, w, h, bin, maxV) : RefMonoBin(in, w, h, bin, maxV);
            // Only the first w * h values are the result; what is left in the rest of the buffer
            // isn't checked.
            for (size_t i = 0; i < ref.size(); ++i)
                ASSERT_EQ(buf[i], ref[i]) << (colour ? "colour" : "mono") << " bin " << bin << " " << w << "x"
                                          << h << " index " << i;
        }
}

TEST_P(Transforms, MonoBinMatchesTheFormula8) {
    CheckBins<uint8_t>(false);
}
TEST_P(Transforms, MonoBinMatchesTheFormula16) {
    CheckBins<uint16_t>(false);
}
TEST_P(Transforms, ColourBinMatchesTheFormula8) {
    CheckBins<uint8_t>(true);
}
TEST_P(Transforms, ColourBinMatchesTheFormula16) {
    CheckBins<uint16_t>(true);
}

// In place, bands of output rows would overwrite input other bands have not read
// yet; frames tall enough to be split give the bytes of the formulas (those of
// one thread) for every split.
template <class T>
void CheckBinsSplit(int threads, uint64_t& seed) {
    VRSImgProcess ip;
    const unsigned maxV = sizeof(T) == 1 ? 255 : 65535;
    // Narrow but tall: the height is what lets the rows be split, and small widths keep the 64-bit
    // reference sums quick.
    const int sizes[][2] = {{24, 700}, {6, 1001}, {40, 258}};
    for (const bool colour : {false, true})
        for (int bin = 2; bin <= 5; ++bin)
            for (auto& s : sizes) {
                const int w = s[0], h = s[1];
                const auto in = RandomImage<T>(w * bin, h * bin, maxV / (bin * bin) * 2, seed++);
                auto out = in;
                ip.MakeImageBin(reinterpret_cast<unsigned char*>(out.data()), w, h, bin, sizeof(T) == 2,
                                colour);
                const auto ref = colour ? RefColourBin(in, w, h, bin, maxV) : RefMonoBin(in, w, h, bin, maxV);
                SCOPED_TRACE(testing::Message() << threads << " threads, " << (colour ? "colour" : "mono")
                                                << " bin " << bin << " " << w << "x" << h);
                // The range ends with ref, so just the result at the start of the larger buffer is
                // compared.
                ASSERT_TRUE(std::equal(ref.begin(), ref.end(), out.begin()));
            }
}

TEST_P(Transforms, BinSplitBetweenThreadsTheBytesAreTheSame) {
    VRSWorkerPool& pool = VRSWorkerPool::Instance();
    // Saved and restored around the loop because the pool is shared with other tests. The ASSERT
    // in CheckBinsSplit ends only that call, so the restore is reached after a failure too.
    const int saved = pool.Threads();
    uint64_t seed = 123;
    for (const int threads : {1, 2, 3, 8}) {
        pool.SetThreads(threads);
        CheckBinsSplit<uint8_t>(threads, seed);
        CheckBinsSplit<uint16_t>(threads, seed);
    }
    pool.SetThreads(saved);
}

TEST_P(Transforms, ColorBinTemplateDirect) {
    // 16-bit mosaic of 4 x 4 with bin 2, maxValue 1000: saturates at 1000.
    std::vector<uint16_t> a(16, 300);
    // The cap is an argument and not the top of the type: four times 300 is 1200, which fits in 16
    // bits but must come out as 1000.
    ColorBinTemplate<uint16_t>(a.data(), 2, 2, 2, 1000);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], 1000);
}

TEST(TransformsRoi, CopiesTheRegionPacked) {
    std::vector<uint8_t> src(6 * 4);
    // Each source byte holds its own index, so the result shows where it came from: x = 2, y = 1
    // in rows of 6 is 8, and the next row starts at 14. The 3-byte rows follow each other in dst
    // with no gap.
    for (int i = 0; i < 24; ++i) src[i] = (uint8_t)i;
    std::vector<uint8_t> dst(6, 0xEE);
    GetROIDataFromOriBufferTemplate<uint8_t>(src.data(), 2, 1, 6, 4, dst.data(), 3, 2);
    EXPECT_EQ(dst, (std::vector<uint8_t>{8, 9, 10, 14, 15, 16}));
}

TEST(TransformsRoi, RegionPastTheEdgeCopiesNothing) {
    // The source holds only 1 and the target only 0xEE, so a single copied byte would show. A
    // region that doesn't fit is refused whole and not trimmed to the part inside: in the first
    // call 4 + 3 = 7 passes the width of 6, in the second 3 + 2 = 5 passes the height of 4.
    std::vector<uint8_t> src(6 * 4, 1), dst(12, 0xEE);
    GetROIDataFromOriBufferTemplate<uint8_t>(src.data(), 4, 0, 6, 4, dst.data(), 3, 2);  // x + w > 6
    GetROIDataFromOriBufferTemplate<uint8_t>(src.data(), 0, 3, 6, 4, dst.data(), 3, 2);  // y + h > 4
    GetROIDataFromOriBufferTemplate<uint8_t>(src.data(), 0, 0, 6, 4, dst.data(), 3, 0);  // h = 0
    GetROIDataFromOriBufferTemplate<uint8_t>(nullptr, 0, 0, 6, 4, dst.data(), 3, 2);
    GetROIDataFromOriBufferTemplate<uint8_t>(src.data(), 0, 0, 6, 4, nullptr, 3, 2);
    for (uint8_t v : dst) EXPECT_EQ(v, 0xEE);
}

}  // namespace
