// What the IMX178 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx178.h"

namespace vrs::test {
namespace {

using Imx178Wire = ClassWire<VRSImx178, 0x1780>;

TEST_F(Imx178Wire, ReadoutDepth) {
    for (const bool wide : {false, true}) {
        setGeometry(256, 128, 1, 1, wide);
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x300D), wide ? 2 : 0);
        EXPECT_EQ(model().sensorRegister(0x3059), wide ? 2 : 0);
        EXPECT_EQ(model().fpgaRegister(2), wide ? 0x82 : 0x00);
    }
}

}  // namespace
}  // namespace vrs::test
