// The live view's arithmetic: the focus figure of known stars, and the preview's cells
// and shrinking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FocusMeasure.h"
#include "LivePreview.h"

namespace vrs::alpaca {
namespace {

struct Star {
    double x, y, sigma, light;
};

// A background of 500 with Gaussian stars, each pixel its integral's value at the centre.
std::vector<uint32_t> sky(int w, int h, const std::vector<Star>& stars,
                          std::vector<std::pair<int, int>> hot = {}) {
    std::vector<uint32_t> image(size_t(w) * h, 500);
    for (const Star& s : stars)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
                image[size_t(y) * w + x] += uint32_t(s.light / (2 * M_PI * s.sigma * s.sigma) *
                                                     std::exp(-r2 / (2 * s.sigma * s.sigma)));
            }
    for (const auto& [x, y] : hot) image[size_t(y) * w + x] = 60000;
    return image;
}

TEST(FocusMeasure, HalfFluxRadiusOfGaussianStars) {
    // Half the light of a Gaussian lies within 1.1774 sigma.
    for (const double sigma : {1.2, 2.0, 3.0}) {
        const auto image =
            sky(160, 120, {{40.3, 30.6, sigma, 2e6}, {110.5, 80.2, sigma, 1e6}}, {{70, 60}, {20, 100}});
        const FocusFigure f = FocusMeasure::measure(image, 160, 120);
        EXPECT_EQ(f.stars, 2) << sigma;  // the hot pixels are no stars
        EXPECT_NEAR(f.hfr, 1.1774 * sigma, 0.04 * sigma) << sigma;
    }
}

TEST(FocusMeasure, TheFigureFollowsFocusAndNeedsStars) {
    const auto sharp =
        FocusMeasure::measure(sky(200, 200, {{50, 50, 1.5, 1e6}, {150, 140, 1.5, 5e5}}), 200, 200);
    const auto soft = FocusMeasure::measure(sky(200, 200, {{50, 50, 3, 1e6}, {150, 140, 3, 5e5}}), 200, 200);
    EXPECT_LT(sharp.hfr * 1.7, soft.hfr);
    const FocusFigure none = FocusMeasure::measure(sky(200, 200, {}, {{100, 100}}), 200, 200);
    EXPECT_EQ(none.stars, 0);
    EXPECT_EQ(none.hfr, 0);
    EXPECT_EQ(FocusMeasure::measure({}, 0, 0).stars, 0);
}

CapturedFrame mosaic(int w, int h, int startX, int startY) {
    CapturedFrame f;
    f.image.width = w;
    f.image.height = h;
    f.image.format = VRS_RAW16;
    f.image.data.resize(f.image.byteCount());
    f.startX = startX;
    f.startY = startY;
    // R 1000, G 2000, B 3000 on an RGGB sensor, for the sensor's own coordinates.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = x + startX, sy = y + startY;
            const uint16_t v = (sx & 1) == 0 && (sy & 1) == 0 ? 1000 : (sx & 1) && (sy & 1) ? 3000 : 2000;
            std::memcpy(f.image.data.data() + 2 * (size_t(y) * w + x), &v, 2);
        }
    return f;
}

TEST(LivePreview, ColourCellsBecomeRgbPixelsWhereverTheRegionStarts) {
    for (const auto& [sx, sy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const Preview p = LivePreview::make(mosaic(64, 48, sx, sy), VRS_BAYER_RG, 1000, 1000);
        ASSERT_EQ(p.channels, 3);
        EXPECT_EQ(p.width, 32);
        EXPECT_EQ(p.height, 24);
        EXPECT_EQ(p.scale, 2);
        for (size_t i = 0; i < p.pixels.size(); i += 3) {
            ASSERT_EQ(p.pixels[i], 1000) << sx << sy;
            ASSERT_EQ(p.pixels[i + 1], 2000) << sx << sy;
            ASSERT_EQ(p.pixels[i + 2], 3000) << sx << sy;
        }
    }
}

TEST(LivePreview, ShrinksByAWholeFactorToFitAndAverages) {
    CapturedFrame f = mosaic(100, 60, 0, 0);
    const Preview mono = LivePreview::make(f, VRS_BAYER_MONO, 30, 30);
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.scale, 4);  // 100 / 30 rounded up
    EXPECT_EQ(mono.width, 25);
    EXPECT_EQ(mono.height, 15);
    // Each 4x4 block holds four R, eight G and four B values.
    for (const uint16_t v : mono.pixels) ASSERT_EQ(v, (4 * 1000 + 8 * 2000 + 4 * 3000) / 16);
    int w = 0, h = 0;
    const auto b = LivePreview::brightness(f, VRS_BAYER_RG, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(b[0], 1000u + 2000 + 2000 + 3000);
}

}  // namespace
}  // namespace vrs::alpaca
