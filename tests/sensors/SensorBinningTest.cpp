// The brightness of a sensor's own binning, class by class: the sky's background in a
// frame the sensor bins, against the same sky unbinned, each above the black level of
// its own readout. The sensors average what they bin, so the two backgrounds match and
// the black level is the same; a binned frame that sums (or halves, or keeps the
// unbinned frame's black-level steps) shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SensorPictures.h"

namespace vrs::test {
namespace {

struct BinningCase {
    const char* name;
    uint16_t pid;
    std::vector<int> bins;  // sensor bins the class offers
    double ratio;           // binned background over the unbinned one the rule predicts
};

// One model a class; monochrome where the class has one.
const BinningCase kCases[] = {
    {"IMX183", 0x1831, {2, 3}, 1.0}, {"IMX294", 0x2945, {2}, 1.0},  // the IMX492 bins by 2 by itself
    {"IMX428", 0x4281, {2}, 1.0},    {"IMX429", 0x4291, {2}, 1.0}, {"IMX455", 0x4555, {2, 3}, 1.0},
    {"IMX533", 0x5331, {2, 3}, 1.0}, {"IMX568", 0x5681, {2}, 1.0}, {"IMX571", 0x5715, {2, 3}, 1.0},
    {"IMX585", 0x5851, {2}, 1.0},    {"IMX664", 0x6640, {2}, 1.0}, {"IMX678", 0x6781, {2}, 1.0},
};

void PrintTo(const BinningCase& c, std::ostream* os) {
    *os << c.name;
}

class SensorBinning : public SensorPictures, public testing::WithParamInterface<BinningCase> {
  protected:
    void SetUp() override { plugAndOpen({.productId = GetParam().pid}); }

    // The background of a 16-bit frame: the median of one mosaic position (green on a
    // colour sensor, binned or not), which no star moves.
    static int background(const std::vector<uint8_t>& frame, uint32_t width) {
        std::vector<int> v;
        const size_t pixels = frame.size() / 2, height = pixels / width;
        for (size_t y = 0; y < height; y += 2)
            for (size_t x = 1; x < width; x += 2) {
                const size_t i = 2 * (y * width + x);
                v.push_back(frame[i] | frame[i + 1] << 8);
            }
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    // Background at a long exposure and at the shortest, the black level.
    std::pair<int, int> levels(const Shot& shot) {
        geometry(shot);
        exposure(0.5);
        const int lit = background(single(), core->imgWidth);
        exposure(0.0001);
        const int black = background(single(), core->imgWidth);
        return {lit, black};
    }
};

TEST_P(SensorBinning, ABinnedPixelIsAsBrightAsTheBlockItBins) {
    const BinningCase& c = GetParam();
    // Bright enough that a 12-bit step is a small part of the background.
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 200, VRS_FALSE), VRS_OK);
    const int w = 192, h = 96;
    for (const int b : c.bins) {
        SCOPED_TRACE(testing::Message() << "sensor bin " << b);
        const auto [fullLit, fullBlack] =
            levels({1, false, 1200, 900, w * b, h * b, VRS_RAW16, VRS_FLIP_NONE});
        ASSERT_EQ(core->hardBin, 1u);
        const auto [binLit, binBlack] = levels({b, true, 1200 / b, 900 / b, w, h, VRS_RAW16, VRS_FLIP_NONE});
        ASSERT_EQ(core->hardBin, unsigned(b)) << "the sensor bins";

        // One step of a 12-bit readout: the black level's register counts in those.
        EXPECT_NEAR(binBlack, fullBlack, 16) << "the black level is the same binned";
        ASSERT_GT(fullLit - fullBlack, 400) << "too little sky to weigh";
        const double ratio = double(binLit - binBlack) / double(fullLit - fullBlack);
        EXPECT_NEAR(ratio, c.ratio, 0.03) << "background " << binLit << " binned over " << binBlack << ", "
                                          << fullLit << " unbinned over " << fullBlack;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBinningClass, SensorBinning, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrs::test
