// What the IMX432 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx432.h"

namespace vrs::test {
namespace {

using Imx432Wire = ClassWire<VRSImx432, 0x4321>;

TEST_F(Imx432Wire, CrossingThirtyTwoDecibelsReprogramsTheLine) {
    // 320 is 32 dB, 321 above it; the frame rate stays above 85 fps.
    setGeometry(1608, 1104, 1, 1);
    cam->exposure = 1000;
    EXPECT_TRUE(cam->CamGainSet(320));
    EXPECT_TRUE(cam->CamExpTimeSet());
    EXPECT_EQ(fpgaLE(model(), 20, 2), 135u) << "6.75 µs";
    EXPECT_EQ(model().sensorRegister(0x3221), 0x20);
    EXPECT_EQ(model().sensorRegister(0x3225), 0x20);
    EXPECT_TRUE(cam->CamGainSet(321));
    EXPECT_TRUE(cam->isHighGain);
    EXPECT_EQ(fpgaLE(model(), 20, 2), 196u) << "9.8 µs";
    EXPECT_EQ(model().sensorRegister(0x3221), 0x16);
    EXPECT_EQ(model().sensorRegister(0x3225), 0x16);
    model().clearTraffic();
    EXPECT_TRUE(cam->CamGainSet(400));
    EXPECT_EQ(sent().size(), 4u) << "still high: the gain alone";
    EXPECT_TRUE(cam->CamGainSet(320));
    EXPECT_EQ(fpgaLE(model(), 20, 2), 135u) << "back below";
}

TEST_F(Imx432Wire, WindowAndStartOnTheSensorsSteps) {
    struct Case {
        uint8_t bin;
        int32_t startX, startY;
        uint16_t width, height, x, y;  // as written
    };
    const Case cases[] = {
        {1, 101, 51, 152, 64, 96, 48},  // width in eights, lines in sixteens
        {3, 11, 17, 456, 160, 24, 48},  // steps of 24 and 48 at bin 3
        {2, 101, 51, 304, 112, 200, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bin));
        setGeometry(150, 50, c.bin, 1);
        cam->startX = c.startX;
        cam->startY = c.startY;
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(sensor16(model(), 0x3124), c.width);
        EXPECT_EQ(sensor16(model(), 0x3126), c.height);
        EXPECT_EQ(sensor16(model(), 0x3120), c.x);
        EXPECT_EQ(sensor16(model(), 0x3122), c.y);
        EXPECT_EQ(cam->sensorStartX, c.x);
        EXPECT_EQ(cam->hwStartX, c.x / c.bin);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

}  // namespace
}  // namespace vrs::test
