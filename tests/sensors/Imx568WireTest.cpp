// What the IMX568 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx568.h"

namespace vrs::test {
namespace {

using Imx568Wire = ClassWire<VRSImx568, 0x5681>;

// Runs CamResolutionSet() for both sensor bins at both depths and reads back what reached the
// sensor and FPGA registers, plus the line counts kept for the timing.
TEST_F(Imx568Wire, ReadoutModeLinesWindowAndCrop) {
    struct Case {
        uint8_t hard;
        bool wide;
        uint8_t binMode, adcMode, depth, lines1, lines2, lines3;
        uint16_t cropY, height;
        uint8_t format;
    };
    const Case cases[] = {
        {1, false, 0x00, 0x25, 2, 0x06, 0x2A, 0x12, 69, 56, 0x04},
        {1, true, 0x00, 0x15, 1, 0x04, 0x1E, 0x0E, 69, 56, 0x81},
        {2, false, 0x10, 0x25, 2, 0x0C, 0x4C, 0x20, 37, 52, 0x04},  // sizes in binned pixels
        {2, true, 0x10, 0x15, 1, 0x08, 0x38, 0x18, 37, 52, 0x81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.hard) << (c.wide ? " 16-bit" : " 8-bit"));
        setGeometry(150, 50, 1, c.hard);
        // Set before CamResolutionSet(), which chooses the mode registers and line counts from it.
        cam->is16Bit = c.wide;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x303C), c.binMode);
        EXPECT_EQ(model().sensorRegister(0x3200), c.adcMode);
        EXPECT_EQ(model().sensorRegister(0x3430), c.depth);
        EXPECT_EQ(model().sensorRegister(0x30E2), c.lines1);
        EXPECT_EQ(model().sensorRegister(0x30E3), c.lines2);
        EXPECT_EQ(model().sensorRegister(0x30E6), c.lines3);
        // The timing builds on these counts: the first row gives 6 + 42 + 18 = 66 and 42, and the
        // second count plus 4 is the lowest shutter line, here 46.
        EXPECT_EQ(cam->modeLines1, uint32_t(c.lines1 + c.lines2 + c.lines3));
        EXPECT_EQ(cam->modeLines2, c.lines2);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
        // The height is rounded up to 8 sensor lines: 50 becomes 56; at sensor bin 2, 100 becomes
        // 104, written as 52 binned lines.
        EXPECT_EQ(sensor16(model(), 0x3126), c.height);
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

}  // namespace
}  // namespace vrs::test
