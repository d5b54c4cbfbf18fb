// The cut of a client's region out of the frame the camera read, and the pattern of
// the pixels that come out of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ExactRegion.h"
#include "ImageFormatNames.h"

namespace {

using vrs::client::ExactRegion;
using vrs::client::ImageFormatNames;
using vrs::client::Region;

// A frame of `read` as delivered after the given flips, each 16-bit pixel holding
// its sensor position as column + 100 * row.
std::vector<uint8_t> deliveredFrame(const Region& read, bool flipH, bool flipV) {
    std::vector<uint8_t> bytes;
    for (int r = 0; r < read.height; ++r)
        for (int c = 0; c < read.width; ++c) {
            // A flip reverses the order of delivery, so the last sensor column comes first: with
            // read.x 8 and a width of 12, c = 0 holds column 19 and c = 11 holds column 8.
            const int column = read.x + (flipH ? read.width - 1 - c : c);
            const int row = read.y + (flipV ? read.height - 1 - r : r);
            const auto v = uint16_t(column + 100 * row);
            // Low byte first: the pixel at column 9, row 5 is 509, stored as FD 01.
            bytes.push_back(uint8_t(v & 0xFF));
            bytes.push_back(uint8_t(v >> 8));
        }
    return bytes;
}

TEST(ExactRegion, TheCutHoldsTheWantedSensorPixelsUnderEveryFlip) {
    // The wanted columns 9 to 13 leave 1 column on the left and 6 on the right; rows 5 to 7 leave
    // 1 above and 2 below. With unequal margins, a cut measured from the wrong side under a flip
    // gives other pixel values.
    const Region read{8, 4, 12, 6}, wanted{9, 5, 5, 3};
    for (const bool flipH : {false, true})
        for (const bool flipV : {false, true}) {
            SCOPED_TRACE(testing::Message() << "flip " << flipH << flipV);
            std::vector<uint8_t> frame = deliveredFrame(read, flipH, flipV);
            ExactRegion::crop(frame.data(), read, wanted, 2, flipH, flipV);
            // The crop works in place through a bare pointer and cannot shorten the vector, so the
            // test keeps the first 5 * 3 * 2 = 30 bytes before comparing.
            frame.resize(size_t(wanted.width) * size_t(wanted.height) * 2);
            EXPECT_EQ(frame, deliveredFrame(wanted, flipH, flipV));
        }
}

TEST(ExactRegion, AWholeFrameIsLeftAsItIs) {
    const Region read{0, 0, 8, 2};
    std::vector<uint8_t> frame = deliveredFrame(read, false, true);
    const std::vector<uint8_t> before = frame;
    ExactRegion::crop(frame.data(), read, read, 2, false, true);
    EXPECT_EQ(frame, before);
}

TEST(ImageFormatNames, AnOddStartMovesThePattern) {
    struct Case {
        _VRSBayerPattern from;
        int columns, rows;
        _VRSBayerPattern to;
    };
    // Only whether a shift is odd matters: 3 columns act as 1. From BG, 2 columns change nothing
    // and 5 rows swap the two rows of the mosaic, which gives GR. Mono has no mosaic to move.
    const Case cases[] = {
        {VRS_BAYER_RG, 0, 0, VRS_BAYER_RG}, {VRS_BAYER_RG, 1, 0, VRS_BAYER_GR},
        {VRS_BAYER_RG, 0, 1, VRS_BAYER_GB}, {VRS_BAYER_RG, 1, 1, VRS_BAYER_BG},
        {VRS_BAYER_GB, 3, 0, VRS_BAYER_BG}, {VRS_BAYER_BG, 2, 5, VRS_BAYER_GR},
        {VRS_BAYER_GR, 1, 1, VRS_BAYER_GB}, {VRS_BAYER_MONO, 1, 1, VRS_BAYER_MONO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageFormatNames::shifted(c.from, c.columns, c.rows), c.to)
            << c.from << " by " << c.columns << "," << c.rows;
}

}  // namespace
