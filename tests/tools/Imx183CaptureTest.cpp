// vrs capture on both IMX183 models, under vrs-virtual: the short full frame, a
// binned region low on the sensor, and a long exposure of a region, each a FITS file
// of the size, depth and binning asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "VirtualCapture.h"

namespace vrs::cli {
namespace {

TEST(Imx183Capture, BothModelsWriteTheFrameAskedFor) {
    struct Case {
        const char* exposure;
        const char* bin;
        const char* roi;  // binned pixels
        const char* format;
        long width, height, bitpix;
    };
    const Case cases[] = {
        {"0.01", "1", "0,0,5544,3684", "raw16", 5544, 3684, 16},
        {"0.05", "2", "600,1500,256,128", "raw8", 256, 128, 8},
        {"1.5", "1", "100,3000,320,240", "raw16", 320, 240, 16},  // a long exposure
    };
    for (const char* model : {"0x1830", "0x1831"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " " << c.exposure << " s bin " << c.bin);
            test::ScratchDir work;
            const std::string out = work.file("f.fits");
            ASSERT_EQ(
                test::runOnVirtualCamera(model, {"capture", "0", "--exposure", c.exposure, "--bin", c.bin,
                                                 "--roi", c.roi, "--format", c.format, "--out", out}),
                0);
            test::FitsFile fits(out);
            ASSERT_TRUE(fits.ok()) << fits.status();
            EXPECT_EQ(fits.axes(), (std::vector<long>{c.width, c.height}));
            EXPECT_EQ(fits.bitpix(), c.bitpix);
            EXPECT_EQ(fits.number("EXPTIME"), std::stod(c.exposure));
            EXPECT_EQ(fits.number("XBINNING"), std::stod(c.bin));
        }
    }
}

}  // namespace
}  // namespace vrs::cli
