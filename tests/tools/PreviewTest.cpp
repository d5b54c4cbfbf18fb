// The preview stretch and its PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "PreviewRenderer.h"
#include "PreviewWriter.h"
#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

// Feeds small synthetic frames to PreviewRenderer::render and compares the 8-bit result with
// values worked out by hand, then sends an image through PreviewWriter and decodes the PNG again.
// Ramps test the stretch itself. Flat values are used where channels matter: a flat channel is
// shown linearly, so its output can be foretold exactly. Colour output is interleaved as red,
// green, blue, which is why the checks step through the pixels in threes.
Frame raw16(int w, int h, const std::vector<uint16_t>& values) {
    Frame f;
    f.width = w;
    f.height = h;
    f.format = VRS_RAW16;
    f.data.resize(values.size() * 2);
    std::memcpy(f.data.data(), values.data(), f.data.size());
    return f;
}

TEST(PreviewRenderer, RampSpreadsOverTheWholeRangeInOrder) {
    std::vector<uint16_t> ramp(256 * 64);
    // Dividing by size - 1 makes the ends exact: index 0 gives 0 and index 16383 gives 65535.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint16_t(i * 65535 / (ramp.size() - 1));
    const PreviewImage p = PreviewRenderer::render(raw16(256, 64, ramp), VRS_BAYER_MONO);

    ASSERT_EQ(p.channels, 1);
    ASSERT_EQ(p.pixels.size(), ramp.size());
    // The input rises in row order, so sorted output means that the stretch never turns a brighter
    // pixel darker.
    EXPECT_TRUE(std::is_sorted(p.pixels.begin(), p.pixels.end()));
    EXPECT_EQ(p.pixels.front(), 0);
    EXPECT_EQ(p.pixels.back(), 255);
    // The median sits near a quarter of full scale, and the levels are not collapsed.
    EXPECT_NEAR(p.pixels[ramp.size() / 2], 64, 4);
    // Counts the different grey levels in use, of 256 possible.
    EXPECT_GT(std::set<uint8_t>(p.pixels.begin(), p.pixels.end()).size(), 200u);
}

TEST(PreviewRenderer, FlatImagesAreShownLinearlyWithoutBlowingUp) {
    struct Case {
        uint16_t value;
        uint8_t expected;
    };
    // Linear scaling to 8 bits: 32768 x 255 / 65535 is 127.502, which rounds to 128.
    for (const Case c : {Case{0, 0}, Case{65535, 255}, Case{32768, 128}}) {
        const PreviewImage p =
            PreviewRenderer::render(raw16(8, 4, std::vector<uint16_t>(32, c.value)), VRS_BAYER_MONO);
        ASSERT_EQ(p.pixels.size(), 32u);
        for (const uint8_t v : p.pixels) ASSERT_EQ(v, c.expected) << "flat at " << c.value;
    }
}

TEST(PreviewRenderer, RawMosaicBecomesHalfSizeColourInTheRightChannels) {
    // RGGB, 8-bit: red sites 200, greens 100, blue 0, each flat, so each shows linearly.
    Frame f;
    f.width = 8;
    f.height = 4;
    f.format = VRS_RAW8;
    f.data.resize(32);
    // Even row and even column is a red site, an odd x + y is green, and the rest, odd row and odd
    // column, is blue: (0,0) gets 200, (1,0) gets 100, (1,1) gets 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            f.data[size_t(y * 8 + x)] = (y % 2 == 0 && x % 2 == 0) ? 200 : (x + y) % 2 ? 100 : 0;

    // The same bytes are rendered under both patterns: read as BGGR, the 200 must move from red to
    // blue, so the pattern argument decides the channel.
    const struct {
        _VRSBayerPattern bayer;
        uint8_t r, g, b;
    } cases[] = {{VRS_BAYER_RG, 200, 100, 0}, {VRS_BAYER_BG, 0, 100, 200}};
    for (const auto& c : cases) {
        const PreviewImage p = PreviewRenderer::render(f, c.bayer);
        // Each 2x2 cell gives one pixel, so 8 x 4 becomes 4 x 2.
        ASSERT_EQ(p.width, 4);
        ASSERT_EQ(p.height, 2);
        ASSERT_EQ(p.channels, 3);
        EXPECT_EQ(p.pixels[0], c.r);
        EXPECT_EQ(p.pixels[1], c.g);
        EXPECT_EQ(p.pixels[2], c.b);
    }
}

TEST(PreviewRenderer, EveryBayerPatternPutsItsSitesInTheirChannels) {
    // Each site of the 2x2 cell has its own flat value: a b / c d = 200 120 / 60 0, so
    // each channel is flat and shows linearly; the two greens of a cell are averaged.
    Frame f;
    f.width = 8;
    f.height = 4;
    f.format = VRS_RAW8;
    // Four different values show up any swapped site. Green is the mean of its two sites: (120 +
    // 60) / 2 = 90 for RGGB, (200 + 0) / 2 = 100 for GRBG.
    const uint8_t cell[2][2] = {{200, 120}, {60, 0}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) f.data.push_back(cell[y % 2][x % 2]);

    const struct {
        _VRSBayerPattern bayer;
        uint8_t r, g, b;
    } cases[] = {
        {VRS_BAYER_RG, 200, 90, 0},    // R G / G B
        {VRS_BAYER_BG, 0, 90, 200},    // B G / G R
        {VRS_BAYER_GR, 120, 100, 60},  // G R / B G
        {VRS_BAYER_GB, 60, 100, 120},  // G B / R G
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bayer);
        const PreviewImage p = PreviewRenderer::render(f, c.bayer);
        ASSERT_EQ(p.width, 4);
        ASSERT_EQ(p.height, 2);
        ASSERT_EQ(p.channels, 3);
        for (size_t i = 0; i < p.pixels.size(); i += 3) {
            EXPECT_EQ(p.pixels[i], c.r) << "pixel " << i / 3;
            EXPECT_EQ(p.pixels[i + 1], c.g);
            EXPECT_EQ(p.pixels[i + 2], c.b);
        }
    }
}

TEST(PreviewRenderer, Rgb24IsReorderedToRedGreenBlue) {
    Frame f;
    f.width = 4;
    f.height = 2;
    f.format = VRS_RGB24;
    for (int i = 0; i < 8; ++i) f.data.insert(f.data.end(), {10, 20, 250});  // B, G, R
    // A Bayer pattern is passed although the frame already has colour; it must be ignored, so the
    // width stays 4 instead of being halved.
    const PreviewImage p = PreviewRenderer::render(f, VRS_BAYER_RG);
    ASSERT_EQ(p.channels, 3);
    ASSERT_EQ(p.width, 4);
    EXPECT_EQ(p.pixels[0], 250);
    EXPECT_EQ(p.pixels[1], 20);
    EXPECT_EQ(p.pixels[2], 10);
}

TEST(PreviewWriter, WritesAPngThatDecodesToTheSamePixels) {
    test::ScratchDir dir;
    PreviewImage image{3, 2, 3, {}};
    // 3 x 2 pixels of 3 channels make 18 bytes, 0 to 170 in steps of 10. No value repeats, so a
    // swapped row or channel cannot pass.
    for (int i = 0; i < 18; ++i) image.pixels.push_back(uint8_t(i * 10));
    std::string error;
    ASSERT_TRUE(PreviewWriter::write(dir.file("p.png"), image, error)) << error;

    const test::Png png = test::readPng(dir.file("p.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 3);
    EXPECT_EQ(png.height, 2);
    EXPECT_EQ(png.channels, 3);
    EXPECT_EQ(png.pixels, image.pixels);

    EXPECT_FALSE(PreviewWriter::write(dir.file("none/p.png"), image, error));
    EXPECT_FALSE(PreviewWriter::write(dir.file("empty.png"), PreviewImage{}, error));
    // Neither failed write may leave a file: one had no folder to go to, the other an image
    // without pixels.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"p.png"});
}

}  // namespace
}  // namespace vrs::cli
