// The IMX455's readout decoded from what its driver writes: the delivered window
// for each hardware bin, the mosaic, gain, black level, ADC depth and exposure, and
// the streamed payload against the camera's own rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "Imx455Driver.h"
#include "SkyRenderer.h"

namespace vrs::sim::test {
namespace {

using namespace std::chrono_literals;

// Noise is off unless a test asks for it, because the tests compare pixels exactly or within a few
// levels.
CameraOptions imx455(uint16_t productId, bool noise = false) {
    return optionsWith([&](auto& o) {
        o.productId = productId;
        o.noise = noise;
        o.unthrottled = true;
    });
}

// Reads one little-endian 16-bit pixel. `width` is the payload's own row length in pixels, after
// all binning: with width 320, pixel (1, 2) starts at byte 2 × 641 = 1282. There is no bounds
// check, so callers keep x and y inside the picture.
uint16_t pixel16(const Bytes& payload, size_t width, size_t x, size_t y) {
    const size_t i = 2 * (y * width + x);
    return uint16_t(payload[i] | payload[i + 1] << 8);
}

// Median of the pixels at one mosaic position (x and y parity), away from stars.
uint16_t medianAt(const Bytes& payload, size_t width, size_t height, unsigned px, unsigned py) {
    std::vector<uint16_t> v;
    for (size_t y = py; y < height; y += 2)
        for (size_t x = px; x < width; x += 2) v.push_back(pixel16(payload, width, x, y));
    // Only the middle element has to be in its sorted place. For 200 × 160 pixels one mosaic
    // position has 8000 values and the result is the upper of the two middle ones; the few star
    // pixels at the top of the range hardly move it.
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Start and size are in output pixels, after both bins. Multiplying by hardBin × softBin gives
// sensor pixels, by softBin alone gives the pixels the sensor delivers to the FPGA.
struct WindowCase {
    unsigned hardBin, softBin, startX, startY, width, height;
};

// Output start and size as the core hands them to the driver, for a few ROIs.
constexpr WindowCase kWindows[] = {
    {1, 1, 1000, 700, 320, 200}, {1, 1, 10, 3, 400, 300},  // start rounded down to 16 sensor columns
    {1, 2, 900, 500, 160, 100},  {2, 1, 777, 333, 240, 160},
    {2, 2, 300, 200, 120, 80},  // bin 4 as sensor bin 2 × FPGA bin 2
    {3, 1, 401, 301, 300, 200},
};

TEST(Imx455Readout, DeliveredWindowStartsWhereTheDriverPutIt) {
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(testing::Message() << "hardBin " << c.hardBin << " softBin " << c.softBin << " start "
                                        << c.startX << "," << c.startY);
        VirtualCamera camera(imx455(kMonoImx455));
        Imx455Driver d(camera);
        d.resolution(c.width, c.height, c.softBin, c.hardBin, true, false);
        // The returned start is what was really programmed, not what was asked for. Without
        // hardware bin 3 the column is rounded down to a multiple of 16: start 1000 at bin 1
        // becomes 992, start 777 at bin 2 becomes 1552 instead of 1554. Expectations below must
        // therefore use `start`, not `c.startX`.
        const auto start = d.startPosition(c.startX, c.startY, c.hardBin * c.softBin, c.hardBin);
        d.exposureUs(2000);  // no star saturates

        const ReadoutSettings r = camera.readout();
        EXPECT_EQ(r.hwBin, c.hardBin);
        EXPECT_EQ(r.hwX, int(start.sensorX / c.hardBin));
        EXPECT_EQ(r.hwY, int(start.sensorY / c.hardBin));
        // Width and height describe the window before the FPGA bins it, while payloadBytes counts
        // the output: 160 × 100 at soft bin 2 is a window of 320 × 200 with a payload of 32000
        // bytes.
        EXPECT_EQ(r.width, c.softBin * c.width);
        EXPECT_EQ(r.height, c.softBin * c.height);
        EXPECT_EQ(r.fpgaBin, c.softBin);
        EXPECT_EQ(r.payloadBytes, uint64_t{c.width} * c.height * 2);
        // The driver truncates to whole ticks of 6.4 µs: 2000 µs is 312.5 ticks, sent as 312,
        // which is 1996.8 µs.
        EXPECT_NEAR(r.exposureUs, 2000, 6.4);

        // Where the brightest star of the window lands: a local peak at its binned position.
        SkyRenderer sky(camera.model(), CameraOptions{}.seed);
        const SkyRenderer::Star* best = nullptr;
        const double hb = c.hardBin * c.softBin;
        for (const auto& s : sky.stars()) {
            // Star positions are in sensor pixels and hwX in hardware-binned ones, so each needs
            // its own divisor to become output pixels. For hardBin 2, softBin 2 and hwX 600, a
            // star at sensor column 1400 lands at 1400 / 4 - 600 / 2 = 50.
            const double x = s.x / hb - r.hwX / double(c.softBin), y = s.y / hb - r.hwY / double(c.softBin);
            // The margin of 6 keeps the search of ±4 pixels below inside the payload, which
            // pixel16 relies on.
            if (x < 6 || y < 6 || x > c.width - 6 || y > c.height - 6) continue;
            // Ranks by rate over sigma squared, the height of the peak rather than the total
            // light, since a wide star can be bright in total and still have a low peak.
            if (!best || s.rate / (s.sigma * s.sigma) > best->rate / (best->sigma * best->sigma)) best = &s;
        }
        ASSERT_NE(best, nullptr) << "no star in the window";
        const Bytes payload = camera.render(r, 0);
        const int ex = int(best->x / hb - r.hwX / double(c.softBin));
        const int ey = int(best->y / hb - r.hwY / double(c.softBin));
        // Starts at the expected pixel and moves only to a strictly brighter one, so equal
        // neighbours do not pull the peak away.
        int peakX = ex, peakY = ey;
        for (int y = ey - 4; y <= ey + 4; ++y)
            for (int x = ex - 4; x <= ex + 4; ++x)
                if (pixel16(payload, c.width, x, y) > pixel16(payload, c.width, peakX, peakY))
                    peakX = x, peakY = y;
        // One pixel of slack covers the fraction dropped by the cast to int: a star at 50.9 is
        // expected at 50 but may peak in 51.
        EXPECT_LE(std::abs(peakX - ex), 1);
        EXPECT_LE(std::abs(peakY - ey), 1);
    }
}

// A window's picture is a piece of a larger window's: coordinates shift, pixels do not.
TEST(Imx455Readout, WindowsCutTheSameSky) {
    for (const uint16_t product : {kColourImx455, kMonoImx455})
        for (const WindowCase& c : kWindows) {
            SCOPED_TRACE(testing::Message() << std::hex << product << std::dec << " hardBin " << c.hardBin
                                            << " softBin " << c.softBin);
            VirtualCamera camera(imx455(product));
            Imx455Driver d(camera);
            d.resolution(c.width, c.height, c.softBin, c.hardBin, true, product == kColourImx455);
            d.startPosition(c.startX, c.startY, c.hardBin * c.softBin, c.hardBin);
            d.exposureUs(200000);
            const ReadoutSettings inner = camera.readout();
            ReadoutSettings outer = inner;
            // Grows the window by 8 hardware-binned pixels on each side. Eight is even and divides
            // by both soft bins, so the mosaic keeps its phase and the shift is whole output
            // pixels. For the window at (10, 3) the outer start becomes negative; only the border
            // lies off the sensor, and the compared pixels do not.
            outer.hwX -= 8;
            outer.hwY -= 8;
            outer.width += 16;
            outer.height += 16;
            // The sensor's own window grows with the FPGA's.
            if (outer.sensorColumns != UINT32_MAX) outer.sensorColumns += 16;
            outer.sensorRows += 16;
            // A stored value that does not follow the new width and height, so it is worked out
            // again for 16-bit output.
            outer.payloadBytes = uint64_t{outer.outWidth()} * outer.outHeight() * 2;
            const Bytes a = camera.render(inner, 0), b = camera.render(outer, 0);
            const unsigned shift = 8 / c.softBin;
            for (unsigned y = 0; y < inner.outHeight(); ++y)
                for (unsigned x = 0; x < inner.outWidth(); ++x)
                    ASSERT_EQ(pixel16(a, inner.outWidth(), x, y),
                              pixel16(b, outer.outWidth(), x + shift, y + shift))
                        << x << "," << y;
        }
}

TEST(Imx455Readout, ColourMosaicSurvivesSensorBinning) {
    for (const uint16_t product : {kColourImx455, kMonoImx455})
        for (const unsigned hardBin : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << std::hex << product << std::dec << " hardBin " << hardBin);
            VirtualCamera camera(imx455(product));
            Imx455Driver d(camera);
            d.resolution(200, 160, 1, hardBin, true, product == kColourImx455);
            // The start comes out at an even column and row for each bin (592, 600 and 600
            // hardware-binned columns), so red sits at position (0, 0) of the payload.
            d.startPosition(600, 600, hardBin, hardBin);
            d.offset(20);
            d.exposureUs(1000000);
            const ReadoutSettings r = camera.readout();
            const Bytes p = camera.render(r, 0);
            const uint16_t red = medianAt(p, 200, 160, 0, 0), green = medianAt(p, 200, 160, 1, 0),
                           green2 = medianAt(p, 200, 160, 0, 1), blue = medianAt(p, 200, 160, 1, 1);
            // Exact equality works because noise is off and the median leaves the stars out.
            EXPECT_EQ(green, green2);
            if (product == kColourImx455) {
                // The filters order the sky as blue < red < green; the 50 levels of margin show
                // that the colours were not averaged together by the binning.
                EXPECT_LT(red + 50, green);
                EXPECT_LT(blue + 50, red);
            } else {
                EXPECT_EQ(red, green);
                EXPECT_EQ(blue, green);
            }
        }
}

TEST(Imx455Readout, GainDecodesWhatTheDriverEncodes) {
    VirtualCamera camera(imx455(kMonoImx455));
    Imx455Driver d(camera);
    // The values sit on both sides of each switch in Imx455Driver::gain: 5, 30 and 125 change the
    // base, 90 and 185 the extra bit once the analog part reaches 60. The driver truncates its
    // code, so inverting it lands low: 550 has analog part 425 and code 4064, which inverts to
    // about 424.2. Rounding that to the nearest step would give 549.
    for (const unsigned g : {0u, 4u, 5u, 29u, 30u, 89u, 90u, 124u, 125u, 184u, 185u, 300u, 550u}) {
        d.gain(g);
        EXPECT_EQ(camera.readout().gain, g);
        EXPECT_EQ(camera.readout().highConversionGain, g >= 125) << g;
    }
}

// Bias from the black level, signal with gain and exposure, saturation, ADC depth.
TEST(Imx455Readout, ValuesFollowBlackLevelGainExposureAndAdc) {
    VirtualCamera camera(imx455(kMonoImx455));
    Imx455Driver d(camera);
    d.resolution(200, 160, 1, 1, true, false);
    d.startPosition(3000, 3000, 1, 1);
    // Programs the three settings before taking the readout, then returns the sky level. One
    // mosaic position is enough on a mono sensor.
    auto background = [&](unsigned gain, unsigned offset, double us) {
        d.gain(gain);
        d.offset(offset);
        d.exposureUs(us);
        return int(medianAt(camera.render(camera.readout(), 0), 200, 160, 0, 0));
    };
    const int bias = background(0, 100, 0);
    EXPECT_NEAR(bias, 800, 1) << "black level: 8 × offset";
    const int signal = background(0, 100, 500000) - bias;
    EXPECT_NEAR(signal, SkyRenderer::kSkyRate * 0.5 / 1.0924, 2);
    // Twice the exposure gives twice the signal; the rounding of `signal` doubles too, hence the
    // wider tolerance.
    EXPECT_NEAR(background(0, 100, 1000000) - bias, 2 * signal, 3);
    // Gain 200 is 20 dB, a factor of 10, which also turns one level of rounding in `signal` into
    // 10.
    EXPECT_NEAR(background(200, 100, 500000) - bias, 10 * signal, 20) << "+20 dB";
    // Must clamp at the top of the range, not wrap around.
    EXPECT_EQ(background(550, 100, 100e6), 65535) << "saturates";

    // Collects which of the lowest four bits are set in any pixel. Gain and black level stay as
    // the last background() call left them.
    auto lowBits = [&](bool is16Bit) {
        d.resolution(200, 160, 1, 1, is16Bit, false);
        d.exposureUs(500000);
        ReadoutSettings r = camera.readout();
        r.is16Bit = true;  // look at the ADC's values whatever the output
        // For 8-bit output the readout counted one byte per pixel, so the size has to change along
        // with is16Bit.
        r.payloadBytes = 200 * 160 * 2;
        unsigned bits = 0;
        const Bytes p = camera.render(r, 0);
        for (size_t i = 0; i < p.size(); i += 2) bits |= p[i] & 0x0F;
        return bits;
    };
    EXPECT_NE(lowBits(true), 0u) << "16-bit ADC";
    EXPECT_EQ(lowBits(false), 0u) << "12-bit ADC for 8-bit output";
}

TEST(Imx455Readout, StreamedFramesAreTheRenderingInTheirEnvelope) {
    for (const bool noise : {false, true}) {
        SCOPED_TRACE(noise ? "noise" : "no noise");
        VirtualCamera camera(imx455(kColourImx455, noise));
        Imx455Driver d(camera);
        d.resolution(128, 64, 2, 1, false, true);
        d.startPosition(2000, 1000, 2, 1);
        d.exposureUs(300000);
        d.start();
        // One byte per pixel here. Draining exactly this many bytes keeps each pass of the loop on
        // a frame boundary.
        const size_t n = 128 * 64 + FrameStream::kEnvelope;
        for (uint32_t number = 0; number < 3; ++number) {
            const Bytes frame = drain(camera, n);
            ASSERT_EQ(frame.size(), n);
            // The frame number goes into the rendering because noise differs from frame to frame.
            const Bytes want = camera.render(camera.readout(), number);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), frame.begin() + 12)) << number;
            EXPECT_EQ(frame[2], uint8_t(number));
            // The SDK's mean: sum ÷ (pixels >> 4) is the mean 8-bit level.
            uint64_t total = 0;
            for (const uint8_t v : want) total += v;
            // Little-endian, with the top byte widened first so that its shift cannot reach the
            // sign bit of an int. With 8192 pixels the divisor is 512, so a mean level of 40 needs
            // a sum of 20480.
            const uint32_t sum = frame[4] | frame[5] << 8 | frame[6] << 16 | uint32_t(frame[7]) << 24;
            EXPECT_NEAR(double(sum) / (want.size() >> 4), double(total) / want.size(), 1.0);
        }
    }
}

// A full frame takes long to render: it is rendered when the registers describe it,
// before the stream asks, and then served in place frame after frame.
TEST(Imx455Readout, FullFramesAreRenderedAheadAndServedInPlace) {
    VirtualCamera camera(imx455(kMonoImx455));
    WakeLatch latch(camera);
    Imx455Driver d(camera);
    d.resolution(9576, 6388, 1, 1, false, false);
    d.startPosition(0, 0, 1, 1);
    d.exposureUs(100000);
    ASSERT_TRUE(latch.waitBeyond(0)) << "the renderer reports a finished rendering";
    // The many register writes above led to one rendering, not one each.
    ASSERT_EQ(camera.counters().renderings, 1u);
    d.start();
    EXPECT_EQ(camera.bulkIn(0x81, 1024).status, BulkChunk::Status::Data) << "ready before the stream asked";

    const size_t n = size_t{9576} * 6388 + FrameStream::kEnvelope;
    // The check above already took the first 1024 bytes of frame 0, so this is the rest of it.
    Bytes frame = drain(camera, n - 1024);
    ASSERT_EQ(frame.size(), n - 1024);
    const uint8_t* servedFrom = nullptr;
    for (int k = 1; k <= 3; ++k) {
        const BulkChunk head = camera.bulkIn(0x81, 1024);
        ASSERT_EQ(head.status, BulkChunk::Status::Data) << k;
        if (servedFrom == nullptr) servedFrom = head.data;
        EXPECT_EQ(head.data, servedFrom) << "frame " << k << " served from the same memory";
        // Counts from head.length, so the next pass starts at a frame's head even when the first
        // piece was shorter than asked.
        ASSERT_EQ(drain(camera, n - head.length, 8 << 20).size(), n - head.length);
    }
    EXPECT_EQ(camera.counters().renderings, 1u) << "no rendering per frame";

    const Bytes want = camera.render(camera.readout(), 0);
    // The image begins 12 bytes into the frame and `frame` starts at byte 1024, so its first byte
    // is image byte 1012.
    EXPECT_TRUE(std::equal(want.begin() + 1012, want.end(), frame.begin())) << "frame 0 as rendered";
}

TEST(Imx455Readout, RenderingIsDeterministicForASeed) {
    // Builds a new camera for each call, so equal results cannot come from a kept rendering.
    auto frameOf = [](uint32_t seed, bool noise, uint32_t number) {
        VirtualCamera camera(optionsWith([&](auto& o) {
            o.productId = kMonoImx455;
            o.seed = seed;
            o.noise = noise;
        }));
        Imx455Driver d(camera);
        d.resolution(256, 128, 1, 1, true, false);
        d.startPosition(4000, 2000, 1, 1);
        d.exposureUs(500000);
        return camera.render(camera.readout(), number);
    };
    EXPECT_EQ(frameOf(7, true, 3), frameOf(7, true, 3)) << "same seed, same frame";
    EXPECT_NE(frameOf(7, true, 3), frameOf(7, true, 4)) << "noise changes from frame to frame";
    EXPECT_EQ(frameOf(7, false, 3), frameOf(7, false, 4)) << "without noise every frame is the same";
    EXPECT_NE(frameOf(7, false, 0), frameOf(8, false, 0)) << "another seed, another sky";
    EXPECT_NE(frameOf(7, true, 0), frameOf(7, false, 0));
}

TEST(Imx455Readout, WindowOffTheSensorIsZeroNotOutOfBounds) {
    VirtualCamera camera(imx455(kMonoImx455));
    Imx455Driver d(camera);
    d.resolution(200, 100, 1, 1, true, false);
    d.startPosition(9500, 6350, 1, 1);  // runs past the right and bottom edges
    // A black level of 160 lifts real pixels above zero even without light, so a zero can only
    // mean a place off the sensor.
    d.offset(20);
    ReadoutSettings r = camera.readout();
    const Bytes p = camera.render(r, 0);
    ASSERT_EQ(p.size(), 200u * 100 * 2);
    EXPECT_GT(pixel16(p, 200, 0, 0), 0);
    // Start 9500 is rounded down to 9488, so output columns 0 to 87 are on the sensor and column
    // 199 would be 9687.
    EXPECT_EQ(pixel16(p, 200, 199, 0), 0) << "beyond column 9575";
    EXPECT_EQ(pixel16(p, 200, 0, 99), 0) << "beyond row 6387";
    // Puts sensor pixel (0, 0) at output (50, 20), so the two checks below straddle the corner.
    r.hwX = -50;
    r.hwY = -20;
    const Bytes q = camera.render(r, 0);
    EXPECT_EQ(pixel16(q, 200, 49, 19), 0);
    EXPECT_GT(pixel16(q, 200, 50, 20), 0);
}

}  // namespace
}  // namespace vrs::sim::test
