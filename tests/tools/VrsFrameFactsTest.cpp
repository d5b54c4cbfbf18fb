// What vrs writes about a frame is what the camera made it with: the gain the sensor
// ran at and its electrons per ADU, and the colour layout of the delivered pixels.
#include <gtest/gtest.h>

#include <string>

#include "MosaicCheck.h"
#include "ToolTestSupport.h"
#include "VirtualCapture.h"

namespace vrs::cli {
namespace {

using test::FitsFile;
using test::ScratchDir;

// The IMX492 reads out unbinned at no less than gain 110, so lower gains give gain
// 110's frames; binned by the sensor it goes down to 0. 4.549 e/ADU is gain 0's.
TEST(VrsFrameFacts, GainAndElectronsPerAduAreThoseTheSensorRanAt) {
    struct Case {
        int bin;
        int gain;
        double headerGain, electronsPerAdu;
    };
    const Case cases[] = {{1, 0, 110, 1.282}, {1, 60, 110, 1.282}, {1, 200, 200, 0.4549}, {2, 0, 0, 4.549}};
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << " gain " << c.gain);
        const std::string out =
            dir.file("imx492-" + std::to_string(c.bin) + "-" + std::to_string(c.gain) + ".fits");
        ASSERT_EQ(test::runOnVirtualCamera(
                      "Tevrin-M PRO", {"capture", "0", "--exposure", "0.01", "--bin", std::to_string(c.bin),
                                       "--roi", "0,0,64,32", "--gain", std::to_string(c.gain), "--out", out}),
                  0);
        FitsFile f(out);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.number("GAIN"), c.headerGain);
        ASSERT_TRUE(f.number("EGAIN"));
        EXPECT_NEAR(*f.number("EGAIN"), c.electronsPerAdu, 0.002);
    }
}

// A colour frame binned by 2, 3 or 4 keeps its mosaic (the camera bins per colour):
// its label names the pattern the sub-grids show.
TEST(VrsFrameFacts, BinnedColourFramesAreLabelledWithThePatternTheyKeep) {
    ScratchDir dir;
    for (const int bin : {1, 2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "bin " << bin);
        const std::string out = dir.file("colour-" + std::to_string(bin) + ".fits");
        ASSERT_EQ(test::runOnVirtualCamera("Merrow 455C PRO",
                                           {"capture", "0", "--exposure", "1", "--bin", std::to_string(bin),
                                            "--roi", "0,0,96,64", "--format", "raw16", "--out", out}),
                  0);
        FitsFile f(out);
        ASSERT_TRUE(f.ok());
        const std::string label = f.text("BAYERPAT").value_or("none");
        EXPECT_EQ(label, "RGGB");
        EXPECT_EQ(f.number("XBAYROFF"), 0);
        test::expectLabelMatchesData(label, test::subGridMedians(f.pixels(96 * 64), 96, 64));
    }
}

}  // namespace
}  // namespace vrs::cli
