// A synthetic sky in sensor coordinates: stars (Gaussian images at positions,
// brightnesses and colours drawn from the seed), a sky background, a few hot pixels
// and, on a colour sensor, the RGGB mosaic with a response per colour. window()
// gives what the sensor reads out for a readout: hardware-binned pixels (same-colour
// pixels on a colour sensor, so the mosaic survives), in 16-bit ADU after gain and
// black level, without noise. Pixels off the sensor are 0.
//
// Every sensor class bins the same way: a binned pixel is the mean of the hwBin × hwBin
// pixels it combines, with the black level once, so a binned frame is as bright as the
// full frame's block means. Nothing known of the sensors' registers gives a binned
// pixel another scale (a sum, or charge binning with a gain of its own): their binned
// readout modes change the ADC depth and the black level's register steps, which the
// readout settings carry, and the FPGA's sum-or-average bit (register 4) is for the
// FPGA's own binning alone.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ProductModel.h"
#include "ReadoutSettings.h"

namespace vrs::sim {

class SkyRenderer {
  public:
    // Electrons per second per pixel; chosen so that a 100 ms frame at gain 0 shows
    // background, stars and hot pixels well apart.
    static constexpr double kSkyRate = 2000;
    static constexpr double kHotRate = 200000;
    static constexpr unsigned kHotPixels = 12;

    struct Star {
        double x, y;       // sensor pixels, centre
        double rate;       // electrons per second, whole star
        double sigma;      // pixels
        double colour[3];  // response factor for R, G, B
    };
    struct HotPixel {
        uint32_t x, y;
    };

    SkyRenderer(const ProductModel& model, uint32_t seed);

    // width × height values, row-major, 16-bit ADU (12-bit steps when the ADC is);
    // empty when `cancelled` (asked now and then) returns true.
    std::vector<uint16_t> window(const ReadoutSettings& settings,
                                 const std::function<bool()>& cancelled = {}) const;

    // Electrons to ADU at this gain.
    double aduPerElectron(const ReadoutSettings& settings) const;

    const std::vector<Star>& stars() const { return stars_; }
    const std::vector<HotPixel>& hotPixels() const { return hot_; }
    const ProductModel& model() const { return model_; }

  private:
    // 0 R, 1 G, 2 G, 3 B by position in the mosaic; mono: 1.
    unsigned channel(uint32_t x, uint32_t y) const { return model_.isColor ? ((y & 1) << 1 | (x & 1)) : 1; }

    ProductModel model_;
    std::vector<Star> stars_;
    std::vector<HotPixel> hot_;
};

}  // namespace vrs::sim
