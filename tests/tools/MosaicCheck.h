// Whether a raw frame's label tells the truth about its colour mosaic, from the
// frame's own statistics: the virtual camera's sky answers at 0.7 of green in red
// and 0.5 in blue, so the sub-grids of a mosaic differ and those of grey data do not.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vrs::cli::test {

// The medians of the four 2 x 2 sub-grids of a raw frame, in the order top-left,
// top-right, bottom-left, bottom-right.
inline std::vector<double> subGridMedians(const std::vector<long>& pixels, long width, long height) {
    std::vector<double> medians;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            std::vector<long> grid;
            for (long y = dy; y < height; y += 2)
                for (long x = dx; x < width; x += 2) grid.push_back(pixels[size_t(y * width + x)]);
            std::nth_element(grid.begin(), grid.begin() + ptrdiff_t(grid.size() / 2), grid.end());
            medians.push_back(double(grid[grid.size() / 2]));
        }
    return medians;
}

// What a pattern says of the sub-grids, from the camera's sky: red answers at 0.7 of
// green, blue at 0.5; a frame without a mosaic has four alike.
inline void expectLabelMatchesData(const std::string& label, const std::vector<double>& m) {
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.03 * std::max(a, b); };
    if (label == "MONO") {
        EXPECT_TRUE(near(m[0], m[1]) && near(m[0], m[2]) && near(m[0], m[3]))
            << "a mosaic under a MONO label: " << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
        return;
    }
    ASSERT_EQ(label.size(), 4u) << label;
    double red = 0, blue = 0;
    std::vector<double> green;
    for (size_t i = 0; i < 4; ++i) {
        if (label[i] == 'R') red = m[i];
        if (label[i] == 'B') blue = m[i];
        if (label[i] == 'G') green.push_back(m[i]);
    }
    ASSERT_EQ(green.size(), 2u) << label;
    EXPECT_TRUE(near(green[0], green[1])) << label << ": greens " << green[0] << " " << green[1];
    EXPECT_GT(green[0], red * 1.05) << label;
    EXPECT_GT(red, blue * 1.05) << label;
}

}  // namespace vrs::cli::test
