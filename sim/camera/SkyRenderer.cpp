#include "SkyRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrs::sim {

namespace {

// Response of each mosaic position: R, G, G, B.
constexpr double kResponse[4] = {0.7, 1.0, 1.0, 0.5};
constexpr unsigned kColourOf[4] = {0, 1, 1, 2};

// A SplitMix64 generator, whose integer arithmetic wraps by design, so a seed gives the same
// sequence on every platform.
struct Random {
    uint64_t state;
    uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits scaled by 2^-53 fill a double's precision and stay below 1, so positions
    // fall inside the sensor.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
};

}  // namespace

SkyRenderer::SkyRenderer(const ProductModel& model, uint32_t seed) : model_(model) {
    Random random{uint64_t{seed} * 0x2545F4914F6CDD1Dull + 1};
    // One star per 10000 pixels, but at least 20: a 4000 × 3000 sensor gets 1200.
    const size_t count = std::max<size_t>(20, size_t{model.width} * model.height / 10000);
    stars_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Star s;
        // The draws share one sequence, so adding or reordering one changes the sky that a given
        // seed produces.
        s.x = random.uniform() * model.width;
        s.y = random.uniform() * model.height;
        // Few bright stars, many faint ones.
        s.rate = 2e4 * std::pow(10.0, 3.0 * random.uniform());
        s.sigma = 1.0 + 1.5 * random.uniform();
        const double warmth = random.uniform();
        s.colour[0] = 0.6 + 0.8 * warmth;
        s.colour[1] = 1.0;
        s.colour[2] = 1.4 - 0.8 * warmth;
        stars_.push_back(s);
    }
    for (unsigned i = 0; i < kHotPixels; ++i)
        hot_.push_back({uint32_t(random.next() % model.width), uint32_t(random.next() % model.height)});
}

// A gain step of 200 multiplies the signal by 10; gain 0 leaves the sensor's base conversion.
double SkyRenderer::aduPerElectron(const ReadoutSettings& s) const {
    return std::pow(10.0, s.gain / 200.0) / model_.ePerAduAtMinGain;
}

std::vector<uint16_t> SkyRenderer::window(const ReadoutSettings& s,
                                          const std::function<bool()>& cancelled) const {
    const uint32_t w = s.width, h = s.height;
    const int hb = int(std::max(1u, s.hwBin));
    const int cols = int(model_.width) / hb, rows = int(model_.height) / hb;
    const double seconds = s.exposureUs * 1e-6;

    // Electrons per hardware-binned pixel of the window; -1 marks pixels off the sensor.
    std::vector<float> e(size_t{w} * h, -1.0f);
    // Pixels the FPGA asks for beyond what the sensor's window sends stay dark too.
    const int emitted = int(std::min<uint32_t>(s.sensorColumns, w));
    const int xOn = std::clamp(-s.hwX, 0, emitted), xOff = std::clamp(cols - s.hwX, xOn, emitted);
    for (uint32_t y = 0; y < h; ++y) {
        if (cancelled && y % 256 == 0 && cancelled()) return {};
        const int Y = s.hwY + int(y);
        if (Y < 0 || Y >= rows || y >= s.sensorRows) continue;
        float* row = e.data() + size_t{y} * w;
        // Two values alternate along a row of the mosaic.
        float sky[2];
        for (int p = 0; p < 2; ++p)
            sky[p] = float(kSkyRate * seconds * kResponse[channel(uint32_t(s.hwX + xOn + p), uint32_t(Y))]);
        for (int x = xOn; x < xOff; ++x) row[x] = sky[(x - xOn) & 1];
    }

    // The binned pixel a sensor pixel falls into: same-colour blocks keep the mosaic.
    // Its share is a 1 / hwBin² part, the sensor's binning being a mean (SkyRenderer.h).
    auto add = [&](int px, int py, double electrons) {
        int X, Y;
        if (model_.isColor) {
            X = 2 * (px / (2 * hb)) + (px & 1);
            Y = 2 * (py / (2 * hb)) + (py & 1);
        } else {
            X = px / hb;
            Y = py / hb;
        }
        const int x = X - s.hwX, y = Y - s.hwY;
        if (x < 0 || y < 0 || x >= int(w) || y >= int(h)) return;
        float& v = e[size_t(y) * w + size_t(x)];
        if (v >= 0) v += float(electrons / (hb * hb));
    };
    // Sensor rows and columns that reach the window, with a margin for the mosaic.
    const int x0 = (s.hwX - 2) * hb, x1 = (s.hwX + int(w) + 2) * hb;
    const int y0 = (s.hwY - 2) * hb, y1 = (s.hwY + int(h) + 2) * hb;
    // A rendering made stale by newer settings stops here too: under a busy host the
    // stars of a full frame are a good part of a second the current one waits for.
    size_t starIndex = 0;
    for (const Star& star : stars_) {
        if (cancelled && ++starIndex % 512 == 0 && cancelled()) return {};
        const int r = int(std::ceil(3.5 * star.sigma));
        const int cx = int(star.x), cy = int(star.y);
        if (cx + r < x0 || cx - r > x1 || cy + r < y0 || cy - r > y1) continue;
        const double norm = star.rate * seconds / (2 * std::numbers::pi * star.sigma * star.sigma);
        for (int py = std::max(0, cy - r); py <= std::min(int(model_.height) - 1, cy + r); ++py)
            for (int px = std::max(0, cx - r); px <= std::min(int(model_.width) - 1, cx + r); ++px) {
                const double dx = px + 0.5 - star.x, dy = py + 0.5 - star.y;
                const unsigned c = channel(uint32_t(px), uint32_t(py));
                const double colour = model_.isColor ? star.colour[kColourOf[c]] : 1.0;
                add(px, py,
                    norm * std::exp(-(dx * dx + dy * dy) / (2 * star.sigma * star.sigma)) * kResponse[c] *
                        colour);
            }
    }
    for (const HotPixel& p : hot_) add(int(p.x), int(p.y), kHotRate * seconds);

    const float k = float(aduPerElectron(s)), bias = float(s.blackLevel) + 0.5f;
    const uint16_t mask = s.adcMask();
    std::vector<uint16_t> out(e.size());
    for (size_t i = 0; i < e.size(); ++i) {
        const float adu = bias + k * e[i];
        out[i] = e[i] < 0 ? 0 : adu >= 65535.0f ? 65535 & mask : uint16_t(uint16_t(adu) & mask);
    }
    return out;
}

}  // namespace vrs::sim
