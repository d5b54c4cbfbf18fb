// What the IMX294/IMX492 driver sends of its own: the readout-mode lists chosen by the
// IMX492's sensor binning and written only when it changes, the window and its start
// in the units of each mode, the FPGA crop and size, and the black level's shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx294.h"

namespace vrs::test {
namespace {

using Imx294Wire = ClassWire<VRSImx294, 0x2945>;

// How many writes went to `reg` (the first register of a list).
size_t writesTo(const Tokens& t, const std::string& reg) {
    return size_t(
        std::count_if(t.begin(), t.end(), [&](const std::string& s) { return s.rfind(reg, 0) == 0; }));
}

TEST_F(Imx294Wire, TheImx492SwitchesItsModeListOnlyWhenItsBinningChanges) {
    struct Case {
        const char* name;
        uint8_t hard;
        bool wide;
        size_t modeList, readoutList;  // writes to the 96-row and the 21-row list's first register
        const char* depthSet;          // the 9-row list's 0x3005
        bool bin2;
        uint8_t format;
    };
    const Case cases[] = {
        {"unbinned, as after init: the readout list only", 1, false, 0, 1, "sen 3005=1", false, 0x00},
        {"to sensor bin 2: both lists", 2, false, 1, 1, "sen 3005=1", true, 0x00},
        {"bin 2 again: neither", 2, true, 0, 0, "sen 3005=B", true, 0x82},
        {"back unbinned: the mode list once", 1, true, 1, 1, "sen 3005=6", false, 0x81},
        {"unbinned again: not the mode list", 1, false, 0, 1, "sen 3005=1", false, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(256, 128, 1, c.hard, c.wide);
        model().clearTraffic();
        EXPECT_TRUE(cam->CamResolutionSet());
        const Tokens t = sent();
        EXPECT_EQ(writesTo(t, "sen 3278="), c.modeList);
        EXPECT_EQ(writesTo(t, "sen 3047="), c.readoutList);
        EXPECT_EQ(writesTo(t, c.depthSet), 1u);
        EXPECT_EQ(cam->isSensorBin2, c.bin2);
        EXPECT_EQ(model().sensorRegister(0x3278), c.bin2 ? 1 : 0) << "the set the sensor holds";
        EXPECT_EQ(model().sensorRegister(0x3004), c.bin2 ? 0x00 : 0x1C);
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.bin2 ? 18u : 34u) << "the lines before the window";
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx294Wire, WindowLinesAndStartInTheUnitsOfEachMode) {
    struct Case {
        uint16_t pid;
        uint8_t soft, hard;
        uint32_t width, height;
        int32_t startX, startY;
        uint32_t lines, modeLines, topLines;  // 0x3132, 0x312F, 0x30DE
        uint32_t x, y;                        // the start used, in the sensor's (binned) pixels
        uint16_t startLine;                   // 0x30E0
        uint16_t column;                      // the column offset
    };
    const Case cases[] = {
        {0x2944, 1, 1, 300, 101, 101, 51, 104, 16, 680, 96, 48, 12,
         48},                                                            // lines in fours, columns in twelves
        {0x2944, 3, 1, 100, 50, 55, 21, 152, 16, 668, 156, 60, 15, 48},  // lines in twelves at bin 3
        {0x2944, 4, 1, 100, 50, 55, 21, 200, 16, 656, 216, 80, 20, 48},  // columns in 24s, lines in eights
        {0x2945, 1, 1, 300, 101, 101, 51, 104, 32, 1386, 96, 48, 6, 96},  // unbinned: lines in eights
        {0x2945, 3, 1, 100, 50, 55, 21, 152, 32, 1374, 156, 48, 6, 96},   // lines in 24s at bin 3
        {0x2945, 1, 2, 300, 101, 101, 51, 104, 16, 680, 96, 48, 12, 48},  // sensor bin 2: as the IMX294
    };
    uint16_t pid = 0x2945;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.pid << std::dec << " " << int(c.soft) << "x" << int(c.hard));
        if (c.pid != pid) open(pid = c.pid);
        setGeometry(c.width, c.height, c.soft, c.hard);
        sensor->startX = c.startX;
        sensor->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->windowLines, c.lines);
        EXPECT_EQ(sensor16(model(), 0x3132), c.lines);
        EXPECT_EQ(sensor16(model(), 0x3130), c.lines + c.modeLines);
        EXPECT_EQ(model().sensorRegister(0x312F), c.modeLines);
        EXPECT_EQ(sensor16(model(), 0x30DE), c.topLines);
        EXPECT_EQ(sensor16(model(), 0x3036), c.column + c.x);
        EXPECT_EQ(sensor16(model(), 0x3038), c.column + c.x + c.soft * c.width);
        EXPECT_EQ(sensor16(model(), 0x30E0), c.startLine);
        EXPECT_EQ(cam->sensorStartX, c.hard * c.x);
        EXPECT_EQ(cam->sensorStartY, c.hard * c.y);
        EXPECT_EQ(cam->hwStartX, c.x / c.soft);
        EXPECT_EQ(cam->hwStartY, c.y / c.soft);
        EXPECT_EQ(fpgaLE(model(), 12, 2), c.soft * c.width);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(Imx294Wire, TheUnbinnedBlackLevelIsShiftedAndKeptInItsByte) {
    struct Case {
        uint8_t hard;
        unsigned offset;
        const char* sent;
    };
    const Case cases[] = {
        {1, 5, "sen 3042=F"},     // 10 more unbinned
        {1, 250, "sen 3042=FF"},  // not wrapped round past the register's byte
        {2, 250, "sen 3042=FA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.hard) << " " << c.offset);
        setGeometry(256 / c.hard, 128 / c.hard, 1, c.hard);
        EXPECT_TRUE(cam->CamResolutionSet());
        model().clearTraffic();
        EXPECT_TRUE(cam->CamOffSet(c.offset));
        EXPECT_EQ(sent(), Tokens{c.sent});
    }
}

TEST_F(Imx294Wire, TheImx492ReportsTheGainItRunsAtAndItsElectronsPerAdu) {
    // Unbinned it cannot go below 110: what it reports is what the frame is made with,
    // which a header's GAIN and EGAIN must carry (4.549 e/ADU is gain 0's figure).
    struct Case {
        uint8_t hard;
        unsigned asked, inForce;
        float ePerAdu;
    };
    const Case cases[] = {
        {1, 0, 110, 1.282f},    {1, 60, 110, 1.282f}, {1, 110, 110, 1.282f},
        {1, 300, 300, 0.1439f}, {2, 0, 0, 4.549f},    {2, 60, 60, 2.280f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << int(c.hard) << " gain " << c.asked);
        setGeometry(256 / c.hard, 128 / c.hard, 1, c.hard);
        EXPECT_TRUE(cam->CamResolutionSet());
        cam->gain = c.asked;
        EXPECT_EQ(cam->GainInForce(), c.inForce);
        EXPECT_NEAR(cam->GetEGain(), c.ePerAdu, 0.002f);
    }
}

TEST_F(Imx294Wire, TheImx492DescribesItselfAsBinnedByTwo) {
    EXPECT_EQ(std::string(cam->sensorName), "IMX492");
    EXPECT_EQ(cam->maxWidth, 8288u);
    EXPECT_EQ(cam->maxHeight, 5648u);
    EXPECT_FALSE(cam->isColor);
    EXPECT_FALSE(cam->hasHardwareBin) << "not the user's switch";
    EXPECT_TRUE(cam->hwBinCapable[1]);
    EXPECT_TRUE(cam->hardBinDefault);
    EXPECT_EQ(cam->gainDefault, 110);
    EXPECT_EQ(cam->hwBinShiftY[1], -3) << "dead-pixel rows at sensor bin 2";
}

}  // namespace
}  // namespace vrs::test
