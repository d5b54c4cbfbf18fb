/*
 * Finds stars in a frame and reports the median of their half-flux radii. measure() takes
 * background and noise from backgroundOf(), collects local maxima above a threshold, and goes
 * through them from the brightest down, skipping those too close to one already taken. For each
 * one kept it works out the centre of light and passes that to halfFluxRadius() with the same
 * background. No state is kept between calls.
 */
#include "FocusMeasure.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vrs::alpaca {

namespace {
// Background and noise from a sample of the frame: its median, and the median absolute
// deviation scaled to a standard deviation.
std::pair<double, double> backgroundOf(const std::vector<uint32_t>& image) {
    // Bounds the work on large frames: 1,000,000 pixels give a step of 5 and 200,000 samples.
    // Rounding down keeps the sample below 400,000.
    const size_t step = std::max<size_t>(1, image.size() / 200000);
    std::vector<uint32_t> sample;
    for (size_t i = 0; i < image.size(); i += step) sample.push_back(image[i]);
    if (sample.empty()) return {0, 0};
    auto mid = sample.begin() + sample.size() / 2;
    std::nth_element(sample.begin(), mid, sample.end());
    const double median = *mid;
    // The deviations overwrite the sample in place; its size is unchanged, so mid still marks the
    // middle for the second nth_element.
    for (uint32_t& v : sample) v = uint32_t(std::fabs(double(v) - median));
    std::nth_element(sample.begin(), mid, sample.end());
    return {median, 1.4826 * *mid};
}
}  // namespace

double FocusMeasure::halfFluxRadius(const std::vector<uint32_t>& image, int width, int height, double cx,
                                    double cy, double background) {
    std::vector<std::pair<double, double>> rings;  // radius, light
    double total = 0;
    const int x0 = std::max(0, int(cx) - kRadius), x1 = std::min(width - 1, int(cx) + kRadius);
    const int y0 = std::max(0, int(cy) - kRadius), y1 = std::min(height - 1, int(cy) + kRadius);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double r = std::hypot(x - cx, y - cy);
            // The loops cover a square; this cuts it to a disc, so that light counts alike in
            // every direction.
            if (r > kRadius) continue;
            const double light = double(image[size_t(y) * width + x]) - background;
            if (light <= 0) continue;
            rings.emplace_back(r, light);
            total += light;
        }
    if (total <= 0) return 0;
    std::sort(rings.begin(), rings.end());
    // A pixel's light lies as much inside its centre's radius as outside, so the running
    // sum over pixels by radius is the light within that radius; the half point falls
    // between two pixels' radii.
    double sum = 0, before = 0;
    for (const auto& [r, light] : rings) {
        // Interpolates between the last radius and this one. With light 10 at radius 0 and 30 at
        // radius 1, half the total is 20, and the result is 0 + 1 * (20 - 10) / 30 = 0.33.
        if (sum + light >= total / 2) return before + (r - before) * (total / 2 - sum) / light;
        sum += light;
        before = r;
    }
    return kRadius;
}

FocusFigure FocusMeasure::measure(const std::vector<uint32_t>& image, int width, int height) {
    FocusFigure figure;
    // A frame smaller than one 21-pixel window, or with fewer values than its size claims, yields
    // the empty figure.
    if (width < 2 * kRadius + 1 || height < 2 * kRadius + 1 || image.size() < size_t(width) * height)
        return figure;
    const auto [background, noise] = backgroundOf(image);
    uint32_t peak = 0;
    for (const uint32_t v : image) peak = std::max(peak, v);
    // The strictest of three floors decides. With background 100, noise 4 and peak 1100 they are
    // 20, 50 and 1, so the threshold is 150. The 1.0 still asks for some contrast when the noise
    // is 0.
    const double threshold = background + std::max({5 * noise, (peak - background) * 0.05, 1.0});

    struct Candidate {
        uint32_t value;
        int x, y;
    };
    std::vector<Candidate> candidates;
    auto at = [&](int x, int y) { return image[size_t(y) * width + x]; };
    for (int y = kRadius; y < height - kRadius; ++y)
        for (int x = kRadius; x < width - kRadius; ++x) {
            const uint32_t v = at(x, y);
            if (v <= threshold) continue;
            // A maximum of its 3x3 neighbourhood (the first of equal ones)...
            bool maximum = true;
            for (int dy = -1; dy <= 1 && maximum; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    const uint32_t n = at(x + dx, y + dy);
                    // An equal neighbour wins only if it comes earlier in row order; otherwise two
                    // equal pixels side by side would both count, or neither would.
                    if (n > v || (n == v && (dy < 0 || (dy == 0 && dx < 0)))) {
                        maximum = false;
                        break;
                    }
                }
            if (!maximum) continue;
            // ...whose light reaches its neighbours, unlike a hot pixel's.
            const double half = background + (v - background) * 0.2;
            int lit = 0;
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                lit += at(x + dx, y + dy) > half;
            if (lit >= 3) candidates.push_back({v, x, y});
        }
    // Brightest first, so that the limit on stars keeps the brightest, and of two crowded maxima
    // the brighter is the one measured.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.value > b.value; });

    std::vector<std::pair<int, int>> taken;
    std::vector<double> radii;
    for (const Candidate& c : candidates) {
        if (int(radii.size()) == kMaxStars) break;
        // Two maxima of one star, or stars that overlap, give no clean figure.
        bool crowded = false;
        for (const auto& [tx, ty] : taken)
            crowded |= std::abs(tx - c.x) < 2 * kRadius && std::abs(ty - c.y) < 2 * kRadius;
        if (crowded) continue;
        taken.emplace_back(c.x, c.y);
        double sx = 0, sy = 0, sw = 0;
        for (int y = c.y - 3; y <= c.y + 3; ++y)
            for (int x = c.x - 3; x <= c.x + 3; ++x) {
                // Taking off the background keeps an even sky from pulling the centre towards the
                // middle of the 7x7 box.
                const double w = std::max(0.0, double(at(x, y)) - background);
                sx += w * x;
                sy += w * y;
                sw += w;
            }
        if (sw <= 0) continue;
        radii.push_back(halfFluxRadius(image, width, height, sx / sw, sy / sw, background));
    }
    if (radii.empty()) return figure;
    std::sort(radii.begin(), radii.end());
    figure.stars = int(radii.size());
    // An even count has no middle element, so the two around the middle are averaged.
    figure.hfr = radii.size() % 2 ? radii[radii.size() / 2]
                                  : (radii[radii.size() / 2 - 1] + radii[radii.size() / 2]) / 2;
    return figure;
}

}  // namespace vrs::alpaca
