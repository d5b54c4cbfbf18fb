// What the IMX174/IMX249 driver sends: register writes inside the sensor's hold, the
// IMX249's timing block, FPGA requests, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx249.h"

namespace vrs::test {
namespace {

// Checks the registers the driver writes for an exposure and for a very narrow window, as the
// virtual camera holds them afterwards. The exposure table sets the driver's fields, makes one
// call, then looks both at the requests sent and at the register values left behind, since a value
// alone cannot show whether it was written. Frame lengths span three registers, low byte first, so
// they are put together here from a 16-bit read and a third byte shifted up by 16.
uint32_t sensor24(const sim::VirtualCamera& camera, uint16_t reg) {
    return sensor16(camera, reg) | uint32_t(camera.sensorRegister(uint16_t(reg + 2))) << 16;
}

class Imx249Wire : public ClassWire<VRSImx249, 0x2493> {
  protected:
    void fullFrame(bool wide) { setGeometry(1936, 1216, 1, 1, wide); }
};

// Two choices are tested separately: the timing block follows the length of a line, and the
// long-frame set-up follows whether the exposure outgrows the base frame. Half a second therefore
// keeps the short-line block but turns the long-frame registers on.
TEST_F(Imx249Wire, ExposureSwitchesTheTimingBlockAndTheLongFrameSetUp) {
    struct Case {
        const char* name;
        uint16_t pid;
        bool usb3, wide;
        uint64_t exposure;
        bool isLong;
        int block;  // 0x056A: 0x11 short lines, 0x21 long ones, -1 not written (IMX174)
        bool longFrame;
    };
    const Case cases[] = {
        {"IMX249, 17 µs lines, the base frame", 0x2493, true, false, 1000, false, 0x11, false},
        {"IMX249 over USB 2 at 16 bits: long lines", 0x2493, false, true, 1000, false, 0x21, false},
        {"IMX249, a frame stretched by the exposure", 0x2493, true, false, 500000, false, 0x11, true},
        {"IMX249, one second", 0x2493, true, false, 1000000, false, 0x11, true},
        {"IMX249, long exposure", 0x2493, true, false, 2000000, true, 0x11, true},
        {"IMX174: no block", 0x1741, true, false, 1000, false, -1, false},
    };
    // Tracks which model is open, starting with the one the fixture opens. Cases for the same
    // model share a camera, so the third must put 0x056A back to 0x11 after the second left it at
    // 0x21.
    uint16_t pid = 0x2493;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pid != pid) open(pid = c.pid);
        fullFrame(c.wide);
        cam->isUSB3 = c.usb3;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        const Tokens t = sent();
        // The hold has to be the first request, or the writes before it would take effect on their
        // own. The count of writes outside the hold, checked last, covers the rest of the
        // sequence.
        EXPECT_EQ(t.front(), "sen 020C=1");
        bool block = false;
        // Searches the requests because the IMX174 must not be sent this register at all, which
        // reading its value could not prove.
        for (const auto& s : t) block = block || s.rfind("sen 056A=", 0) == 0;
        EXPECT_EQ(block, c.block >= 0);
        if (c.block >= 0) {
            EXPECT_EQ(model().sensorRegister(0x056A), c.block);
        }
        EXPECT_EQ(model().sensorRegister(0x025C), c.longFrame ? 0xFF : 0);
        EXPECT_EQ(model().sensorRegister(0x022A), c.longFrame ? 1 : 0);
        if (c.longFrame) {
            // The long frame still records the unstretched length: 1216 picture lines and 38 more
            // make 1254, whatever the exposure.
            EXPECT_EQ(sensor24(model(), 0x0244), 1254u) << "the base frame";
            EXPECT_EQ(sensor24(model(), 0x024A), 1254u);
        }
        EXPECT_EQ(model().fpgaRegister(3), c.isLong ? 1 : 0) << "no shutter-timed trigger";
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

// Only the width is raised, from 40 to 84. The height of 20 and the odd start of 33, 7 must reach
// the sensor unchanged, so widening the window does not move its corner.
TEST_F(Imx249Wire, WindowIsAtLeast84PixelsWide) {
    cam->imgWidth = 40;
    cam->imgHeight = 20;
    cam->bin = cam->softBin = 1;
    cam->startX = 33;
    cam->startY = 7;
    EXPECT_TRUE(cam->CamResolutionSet());
    EXPECT_TRUE(cam->CamStartPosSet());
    EXPECT_EQ(sensor16(model(), 0x0305), 84u);
    EXPECT_EQ(sensor16(model(), 0x0307), 20u);
    EXPECT_EQ(sensor16(model(), 0x0301), 33u);
    EXPECT_EQ(sensor16(model(), 0x0303), 7u);
    EXPECT_EQ(model().sensorRegister(0x021C), 0x40) << "the IMX249's 8-bit value";
}

}  // namespace
}  // namespace vrs::test
