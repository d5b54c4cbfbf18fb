// What the IMX429 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx429.h"

namespace vrs::test {
namespace {

using Imx429Wire = ClassWire<VRSImx429, 0x4291>;

TEST_F(Imx429Wire, WindowAndStartAreBinnedPixelsAtSensorBin2) {
    struct Case {
        uint8_t soft, hard;
        int32_t startX, startY;
        uint16_t width, height, x, y;  // as written
        uint32_t sensorX;
        uint8_t binMode, readout;
    };
    const Case cases[] = {
        {1, 1, 101, 51, 150, 56, 96, 48, 96, 0, 0x05},  // steps of 8; lines in eights
        {3, 1, 11, 5, 450, 152, 24, 0, 24, 0, 0x05},    // steps of 24 at bin 3
        {1, 2, 101, 51, 150, 52, 100, 48, 200, 2, 0x0D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.soft) << "x" << int(c.hard));
        setGeometry(150, 50, c.soft, c.hard);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(model().sensorRegister(0x303C), c.binMode);
        EXPECT_EQ(model().sensorRegister(0x3200), c.readout);
        EXPECT_EQ(sensor16(model(), 0x3124), c.width);
        EXPECT_EQ(sensor16(model(), 0x3126), c.height);
        EXPECT_EQ(sensor16(model(), 0x3120), c.x);
        EXPECT_EQ(sensor16(model(), 0x3122), c.y);
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        EXPECT_EQ(model().fpgaRegister(2), 0x01);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

}  // namespace
}  // namespace vrs::test
