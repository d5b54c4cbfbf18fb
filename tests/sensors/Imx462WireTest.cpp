// What the IMX462 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx462.h"

namespace vrs::test {
namespace {

using Imx462Wire = ClassWire<VRSImx462, 0x4620>;

TEST_F(Imx462Wire, ReadoutDepthSetsItsRegistersAndKeepsTheConversionGain) {
    setGeometry(256, 128, 1, 1, false);
    EXPECT_TRUE(cam->CamGainSet(100));  // high conversion gain on
    EXPECT_TRUE(cam->CamResolutionSet());
    EXPECT_EQ(model().sensorRegister(0x3046), 0xF0);
    EXPECT_EQ(model().sensorRegister(0x3005), 0);
    EXPECT_EQ(model().sensorRegister(0x31EC), 0x37);
    EXPECT_EQ(model().sensorRegister(0x3009), 0x10);
    EXPECT_EQ(model().fpgaRegister(2), 0x00);
    setGeometry(256, 128, 1, 1, true);
    EXPECT_TRUE(cam->CamResolutionSet());
    EXPECT_EQ(model().sensorRegister(0x3046), 0xF1);
    EXPECT_EQ(model().sensorRegister(0x3005), 1);
    EXPECT_EQ(model().sensorRegister(0x31EC), 0x0E);
    EXPECT_EQ(model().sensorRegister(0x3009), 0x11);
    EXPECT_EQ(model().fpgaRegister(2), 0x81);
}

}  // namespace
}  // namespace vrs::test
