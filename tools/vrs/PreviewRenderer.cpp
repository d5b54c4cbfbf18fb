/*
 * Unpacks a frame's samples to 16 bits by format, then stretches them one channel at a time into
 * an 8-bit picture. Colour stays interleaved: render() passes stretchChannel() a pointer offset by
 * the channel and a stride of 3. The stretch takes black, white and a midtones balance from a
 * histogram and applies them through a lookup table.
 */
#include "PreviewRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vrs::cli {

namespace {

constexpr double kBackgroundTarget = 0.25;
constexpr double kShadowSigmas = 2.8;
// For normally distributed noise, sigma is about 1.4826 times the median absolute deviation.
constexpr double kMadToSigma = 1.4826;
constexpr double kHighlightFraction = 0.999;

// Value below which `fraction` of the histogram lies.
int percentile(const std::vector<uint32_t>& histogram, size_t count, double fraction) {
    // Ranks count from zero: 5 samples at 0.5 give rank 2, the third smallest; 0.0 gives the
    // minimum, 1.0 the maximum. `count` must be at least 1, or count - 1 wraps.
    const size_t rank = size_t(fraction * double(count - 1));
    size_t seen = 0;
    for (size_t v = 0; v < histogram.size(); ++v) {
        seen += histogram[v];
        if (seen > rank) return int(v);
    }
    return int(histogram.size()) - 1;
}

// The rational curve with f(0) = 0, f(m) = 1/2, f(1) = 1.
double midtones(double m, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // The denominator runs from -m to m - 1, so it is never zero for 0 < m < 1. With m = 0.5 the
    // curve is the line y = x.
    return (m - 1) * x / ((2 * m - 1) * x - m);
}

// Widens a frame's raw values to 16 bits; colour planes are split by the caller.
std::vector<uint16_t> samplesOf(const Frame& f) {
    const size_t n = f.byteCount() / (f.format == VRS_RAW16 ? 2 : 1);
    std::vector<uint16_t> s(n);
    if (f.format == VRS_RAW16)
        std::memcpy(s.data(), f.data.data(), n * 2);
    else
        std::copy(f.data.begin(), f.data.begin() + long(n), s.begin());
    return s;
}

// Offsets of R, G, G, B within the 2x2 cell, as (row * 2 + column).
void cellLayout(_VRSBayerPattern bayer, int& r, int& g1, int& g2, int& b) {
    switch (bayer) {
        case VRS_BAYER_BG:
            b = 0, g1 = 1, g2 = 2, r = 3;
            break;
        case VRS_BAYER_GR:
            g1 = 0, r = 1, b = 2, g2 = 3;
            break;
        case VRS_BAYER_GB:
            g1 = 0, b = 1, r = 2, g2 = 3;
            break;
        default:
            r = 0, g1 = 1, g2 = 2, b = 3;
            break;
    }
}

}  // namespace

void PreviewRenderer::stretchChannel(const uint16_t* samples, size_t count, size_t stride, int fullScale,
                                     uint8_t* out, size_t outStride) {
    if (count == 0) return;
    std::vector<uint32_t> histogram(size_t(fullScale) + 1);
    for (size_t i = 0; i < count; ++i) ++histogram[std::min<int>(samples[i * stride], fullScale)];
    const int median = percentile(histogram, count, 0.5);

    // Each count moves to its distance from the median, so the median of this second histogram is
    // the deviation. Samples 10, 11, 12, 14, 40 have median 12, distances 2, 1, 0, 2, 28 and
    // deviation 2.
    std::vector<uint32_t> deviations(size_t(fullScale) + 1);
    for (size_t v = 0; v < histogram.size(); ++v)
        deviations[size_t(std::abs(int(v) - median))] += histogram[v];
    const int mad = percentile(deviations, count, 0.5);

    // Black is not set below the darkest sample: for the samples above 12 - 8.3 = 3.7, so the
    // minimum, 10, is taken.
    double black =
        std::max(double(percentile(histogram, count, 0.0)), median - kShadowSigmas * kMadToSigma * mad);
    double white = percentile(histogram, count, kHighlightFraction);
    // When nearly all samples are equal the percentile can land on black; the brightest sample
    // then sets white.
    if (white <= black) white = percentile(histogram, count, 1.0);
    const bool flat = white <= black;
    if (flat) {  // nothing to stretch: show it linearly
        black = 0;
        white = fullScale;
    }
    const double range = white - black;
    // The curve with the target as its midpoint yields the balance that sends the background to
    // the target. With black 10 and white 14, median 12 lies at 0.5, the balance is 0.75 and
    // midtones(0.75, 0.5) = 0.25, stored as 64.
    const double background = std::clamp((median - black) / range, 0.0, 1.0);
    // The midtones balance that maps the background onto the target.
    const double balance =
        !flat && background > 0 && background < 1 ? midtones(kBackgroundTarget, background) : 0.5;

    std::vector<uint8_t> lut(size_t(fullScale) + 1);
    for (size_t v = 0; v < lut.size(); ++v) {
        const double y = midtones(balance, (double(v) - black) / range);
        lut[v] = uint8_t(std::lround(y * 255.0));
    }
    for (size_t i = 0; i < count; ++i)
        out[i * outStride] = lut[std::min<int>(samples[i * stride], fullScale)];
}

PreviewImage PreviewRenderer::render(const Frame& frame, _VRSBayerPattern bayer) {
    PreviewImage image;
    // A refused frame gives an image of width 0, which PreviewWriter::write() turns into an error.
    if (frame.width < 1 || frame.height < 1 || frame.data.size() < frame.byteCount()) return image;
    const int fullScale = frame.format == VRS_RAW16 ? 65535 : 255;
    const bool raw = frame.format == VRS_RAW8 || frame.format == VRS_RAW16;

    if (frame.format == VRS_RGB24) {
        image = {frame.width, frame.height, 3, {}};
        const size_t n = size_t(frame.width) * size_t(frame.height);
        image.pixels.resize(n * 3);
        std::vector<uint16_t> s(frame.data.begin(), frame.data.begin() + long(n * 3));
        // The SDK stores B, G, R; the picture wants R, G, B.
        for (int c = 0; c < 3; ++c)
            stretchChannel(s.data() + (2 - c), n, 3, fullScale, image.pixels.data() + c, 3);
        return image;
    }

    const std::vector<uint16_t> s = samplesOf(frame);
    // Frames without a colour mosaic, or too small for one 2x2 cell, become grey at full size.
    if (!raw || bayer == VRS_BAYER_MONO || frame.width < 2 || frame.height < 2) {
        const size_t n = size_t(frame.width) * size_t(frame.height);
        image = {frame.width, frame.height, 1, std::vector<uint8_t>(n)};
        stretchChannel(s.data(), n, 1, fullScale, image.pixels.data(), 1);
        return image;
    }

    // Superpixels: one RGB pixel per 2x2 cell, the two greens averaged.
    const int w = frame.width / 2;
    // An odd last row or column is dropped: 5x3 samples give 2x1 pixels.
    const int h = frame.height / 2;
    int r, g1, g2, b;
    cellLayout(bayer, r, g1, g2, b);
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint16_t> planes(n * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t top = size_t(2 * y) * size_t(frame.width) + size_t(2 * x);
            // Stored as row * 2 + column, the order cellLayout() indexes.
            const uint16_t cell[4] = {s[top], s[top + 1], s[top + size_t(frame.width)],
                                      s[top + size_t(frame.width) + 1]};
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            planes[i * 3] = cell[r];
            // The added 1 rounds halves up: 10 and 13 give 12.
            planes[i * 3 + 1] = uint16_t((unsigned(cell[g1]) + cell[g2] + 1) / 2);
            planes[i * 3 + 2] = cell[b];
        }
    }
    image = {w, h, 3, std::vector<uint8_t>(n * 3)};
    for (int c = 0; c < 3; ++c)
        stretchChannel(planes.data() + c, n, 3, fullScale, image.pixels.data() + c, 3);
    return image;
}

}  // namespace vrs::cli
