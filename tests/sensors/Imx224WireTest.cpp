// What the IMX224 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx224.h"

namespace vrs::test {
namespace {

using Imx224Wire = ClassWire<VRSImx224, 0x2242>;

TEST_F(Imx224Wire, ReadoutDepth) {
    for (const bool wide : {false, true}) {
        setGeometry(256, 128, 1, 1, wide);
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x3044), wide ? 0xE1 : 0xE0);
        EXPECT_EQ(model().sensorRegister(0x3005), wide ? 1 : 0);
        EXPECT_EQ(model().sensorRegister(0x3006), 0);
        EXPECT_EQ(model().fpgaRegister(2), wide ? 0x81 : 0x00);
    }
}

}  // namespace
}  // namespace vrs::test
