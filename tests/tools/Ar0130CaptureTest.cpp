// vrs capture on both AR0130 models, under vrs-virtual: a short full frame and a
// long exposure of a region, each a FITS file of the size and depth asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "VirtualCapture.h"

namespace vrs::cli {
namespace {

TEST(Ar0130Capture, BothModelsWriteTheFrameAskedFor) {
    struct Case {
        const char* exposure;
        const char* roi;
        const char* format;
        long width, height, bitpix;
    };
    const Case cases[] = {
        {"0.01", "0,0,1284,964", "raw16", 1284, 964, 16},
        {"2", "100,100,320,240", "raw8", 320, 240, 8},  // a long exposure
    };
    for (const char* model : {"0x1302", "0x1303"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " " << c.exposure << " s");
            test::ScratchDir work;
            const std::string out = work.file("f.fits");
            ASSERT_EQ(test::runOnVirtualCamera(model, {"capture", "0", "--exposure", c.exposure, "--roi",
                                                       c.roi, "--format", c.format, "--out", out}),
                      0);
            test::FitsFile fits(out);
            ASSERT_TRUE(fits.ok()) << fits.status();
            EXPECT_EQ(fits.axes(), (std::vector<long>{c.width, c.height}));
            EXPECT_EQ(fits.bitpix(), c.bitpix);
            EXPECT_EQ(fits.number("EXPTIME"), std::stod(c.exposure));
        }
    }
}

}  // namespace
}  // namespace vrs::cli
