// vrs capture on every IMX533 and IMX571 model, under vrs-virtual: short regions in
// both depths, a whole frame, and long exposures (3 s on an IMX571, the IMX533's
// longer threshold of an old FPGA image), each a FITS file of the size and depth
// asked for, with the sky's light in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "VirtualCapture.h"

namespace vrs::cli {
namespace {

struct Case {
    const char* model;
    const char* fpgaVersion;  // nullptr: the virtual camera's own
    const char* exposure;
    const char* roi;
    const char* format;
    long width, height, bitpix;
};

const Case kCases[] = {
    {"0x5330", nullptr, "0.01", "100,200,320,240", "raw16", 320, 240, 16},
    {"0x5331", nullptr, "0.01", "0,0,3008,3008", "raw8", 3008, 3008, 8},
    {"0x5334", "29", "2.2", "500,500,256,128", "raw16", 256, 128, 16},  // past the old image's 2 s threshold
    {"0x5335", nullptr, "0.01", "1,1,256,128", "raw8", 256, 128, 8},
    {"0x5336", "30", "1.2", "40,40,128,64", "raw16", 128, 64, 16},
    {"0x5339", nullptr, "0.01", "2000,2000,256,256", "raw16", 256, 256, 16},
    {"0x5714", nullptr, "3", "1000,1000,320,200", "raw16", 320, 200, 16},
    {"0x5715", nullptr, "0.02", "6000,4000,252,176", "raw8", 252, 176, 8},
};

TEST(LargeSensorCapture, EveryModelWritesTheFrameAskedFor) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.exposure << " s");
        test::ScratchDir work;
        const std::string out = work.file("f.fits");
        std::vector<std::string> options;
        if (c.fpgaVersion) options = {"--fpga-version", c.fpgaVersion};
        ASSERT_EQ(test::runOnVirtualCamera(c.model,
                                           {"capture", "0", "--exposure", c.exposure, "--roi", c.roi,
                                            "--format", c.format, "--out", out},
                                           options),
                  0);
        test::FitsFile fits(out);
        ASSERT_TRUE(fits.ok()) << fits.status();
        EXPECT_EQ(fits.axes(), (std::vector<long>{c.width, c.height}));
        EXPECT_EQ(fits.bitpix(), c.bitpix);
        EXPECT_EQ(fits.number("EXPTIME"), std::stod(c.exposure));
        const std::vector<long> px = fits.pixels(c.width * c.height);
        EXPECT_GT(*std::max_element(px.begin(), px.end()), *std::min_element(px.begin(), px.end()))
            << "a picture, not a blank";
    }
}

}  // namespace
}  // namespace vrs::cli
