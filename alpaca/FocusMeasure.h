// The focus figure of a frame: the half-flux radius of its brightest stars, in pixels
// of the image given. Stars are local maxima well above the background whose light
// spreads over their neighbours, so a hot pixel is never one.
#pragma once

#include <cstdint>
#include <vector>

namespace vrs::alpaca {

struct FocusFigure {
    int stars = 0;   // stars measured
    double hfr = 0;  // median half-flux radius of those, pixels; 0 without stars
};

class FocusMeasure {
  public:
    static constexpr int kMaxStars = 20;
    static constexpr int kRadius = 10;  // of the window each star is measured in

    // `image`: width × height values, row-major.
    static FocusFigure measure(const std::vector<uint32_t>& image, int width, int height);
    // The radius within which half of the light above `background` falls, around (cx, cy).
    static double halfFluxRadius(const std::vector<uint32_t>& image, int width, int height, double cx,
                                 double cy, double background);
};

}  // namespace vrs::alpaca
