// What the IMX662 driver sends: register writes inside the sensor's hold, the
// protected gain range, FPGA requests and their order, through the real libusb.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx662.h"

namespace vrs::test {
namespace {

using Imx662Wire = ClassWire<VRSImx662, 0x6620>;

TEST_F(Imx662Wire, WindowDepthAndStart) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        setGeometry(150, 50, 2, 1, wide);
        cam->startX = 333;
        cam->startY = 111;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(model().sensorRegister(0x3022), wide ? 1 : 0);
        EXPECT_EQ(model().sensorRegister(0x3023), wide ? 1 : 0);
        EXPECT_EQ(sensor16(model(), 0x303E), 304u) << "rounded up to 16";
        EXPECT_EQ(sensor16(model(), 0x3046), 100u);
        EXPECT_EQ(sensor16(model(), 0x303C), 666u);
        EXPECT_EQ(sensor16(model(), 0x3044), 222u);
        EXPECT_EQ(cam->sensorStartX, 666u);
        EXPECT_EQ(cam->hwStartX, 333u);
        EXPECT_EQ(model().fpgaRegister(2), wide ? 0x81 : 0x00);
        EXPECT_EQ(fpgaLE(model(), 10, 2), 0u) << "no lines to drop";
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

}  // namespace
}  // namespace vrs::test
