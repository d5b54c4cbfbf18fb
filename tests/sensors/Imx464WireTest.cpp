// What the IMX464 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx464.h"

namespace vrs::test {
namespace {

using Imx464Wire = ClassWire<VRSImx464, 0x4640>;

TEST_F(Imx464Wire, TheStartGoesToTheCropRegisters) {
    struct Case {
        uint8_t bin;
        uint32_t width;
        int32_t startX, startY;
        uint32_t x, y;  // the start used, sensor pixels
        uint16_t readEnd, leadA, leadB;
    };
    const Case cases[] = {
        {1, 300, 101, 51, 96, 48, 214, 0, 0},        // steps of 12 and 4
        {1, 300, 2600, 60, 2388, 60, 226, 100, 18},  // stepped back onto the sensor; far enough down
        {1, 300, 10, 1500, 0, 1500, 1604, 100, 18},  // the read end at its limit
        {4, 50, 11, 5, 24, 16, 182, 0, 0},           // steps of 24 and 8 at bin 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bin) << " at " << c.startX << "," << c.startY);
        setGeometry(c.width, 100 / c.bin, c.bin, 1, false);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->sensorStartX, c.x);
        EXPECT_EQ(cam->sensorStartY, c.y);
        EXPECT_EQ(cam->hwStartX, c.x / c.bin);
        EXPECT_EQ(sensor16(model(), 0x302C), c.x + 36);
        EXPECT_EQ(sensor16(model(), 0x3074), c.y + 60);
        EXPECT_EQ(sensor16(model(), 0x30D8), c.readEnd);
        EXPECT_EQ(sensor16(model(), 0x30CE), c.leadA);
        EXPECT_EQ(sensor16(model(), 0x30C6), c.leadB);
        EXPECT_EQ(sensor16(model(), 0x302E), (c.width * c.bin + 23) / 24 * 24);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

}  // namespace
}  // namespace vrs::test
