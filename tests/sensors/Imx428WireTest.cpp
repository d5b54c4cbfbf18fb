// What the IMX428 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx428.h"

namespace vrs::test {
namespace {

using Imx428Wire = ClassWire<VRSImx428, 0x4281>;

TEST_F(Imx428Wire, WindowAndStartKeptOnTheSensorAndBinnedAtSensorBin2) {
    struct Case {
        uint8_t soft, hard;
        uint32_t width;
        int32_t startX, startY;
        uint16_t sensorWidth, sensorHeight, x, y;  // as written
        uint32_t sensorX;
        uint8_t binMode, readout, lines1;
    };
    const Case cases[] = {
        {1, 1, 150, 101, 51, 152, 56, 96, 48, 96, 0, 0x25, 0x0C},       // steps of 8, sizes in eights
        {1, 1, 300, 3000, 51, 304, 56, 2912, 48, 2912, 0, 0x25, 0x0C},  // kept on the sensor: 3216 - 304
        {3, 1, 150, 11, 5, 456, 152, 24, 0, 24, 0, 0x25, 0x0C},         // steps of 24 at bin 3
        {1, 2, 150, 101, 51, 152, 52, 100, 48, 200, 2, 0x2D, 0x0E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.soft) << "x" << int(c.hard) << " at " << c.startX);
        setGeometry(c.width, 50, c.soft, c.hard);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(model().sensorRegister(0x303C), c.binMode);
        EXPECT_EQ(model().sensorRegister(0x3200), c.readout);
        EXPECT_EQ(model().sensorRegister(0x30E2), c.lines1);
        EXPECT_EQ(sensor16(model(), 0x3124), c.sensorWidth);
        EXPECT_EQ(sensor16(model(), 0x3126), c.sensorHeight);
        EXPECT_EQ(sensor16(model(), 0x3120), c.x);
        EXPECT_EQ(sensor16(model(), 0x3122), c.y);
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

}  // namespace
}  // namespace vrs::test
