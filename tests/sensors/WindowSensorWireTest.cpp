// What the IMX664 and IMX678 drivers send: register writes inside the sensor's hold,
// FPGA requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSCameraFactory.h"
#include "VRSWindowSensor.h"

namespace vrs::test {
namespace {

using WindowSensorWire = ClassWire<VRSWindowSensor, 0x6780>;

// Runs the driver's geometry and start-position calls on a virtual camera, then compares the
// resulting registers with a table. Sizes and starts are given in pixels after sensor binning,
// while the window registers count sensor pixels, so expected values are multiplied by the bin
// factor.
TEST_F(WindowSensorWire, ReadoutModeWindowAndCrop) {
    struct Case {
        const char* name;
        uint16_t pid;
        uint8_t hard;
        bool wide;
        uint8_t adcMode;
        uint16_t list0;  // 0x3C00, 0 when the class has no list
        uint16_t cropY;
    };
    const Case cases[] = {
        {"IMX664 8-bit", 0x6640, 1, false, 0, 0x0A, 21},
        {"IMX664 16-bit", 0x6640, 1, true, 2, 0x0C, 21},
        {"IMX664 sensor bin 2", 0x6640, 2, true, 0, 0x0A, 11},
        {"IMX678 16-bit", 0x6780, 1, true, 1, 0, 21},
        {"IMX678 sensor bin 2", 0x6780, 2, false, 0, 0, 11},
    };
    uint16_t pid = 0x6780;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with the same pid share one open camera, so registers carry over from the row
        // before. Keep such rows adjacent to avoid reopening.
        if (c.pid != pid) open(pid = c.pid);
        setGeometry(150, 50, 1, c.hard, c.wide);
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x3022), c.adcMode);
        EXPECT_EQ(model().sensorRegister(0x3023), c.wide ? 1 : 0);
        EXPECT_EQ(model().sensorRegister(0x301B), c.hard == 2 ? 1 : 0);
        EXPECT_EQ(model().sensorRegister(0x3C00), c.list0);
        // The width is rounded up to a multiple of 16: 150 stays below 160 at bin 1, and 300
        // becomes 304 at bin 2. The height is not rounded.
        EXPECT_EQ(sensor16(model(), 0x303E), (150u * c.hard + 15) / 16 * 16);
        EXPECT_EQ(sensor16(model(), 0x3046), 50u * c.hard);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
        EXPECT_EQ(model().fpgaRegister(2), c.wide ? 0x81 : 0x00);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
    }
}

TEST_F(WindowSensorWire, StartIsKeptOnTheSensorAndEven) {
    struct Case {
        uint8_t hard;
        int32_t startX, startY;
        uint32_t x, y;
    };
    // In the first row 3552 + 304 = 3856 and 2080 + 100 = 2180, the sensor's size. Then 101 and 51
    // drop to 100 and 50, while bin 2 doubles them to 202 and 102, already even.
    const Case cases[] = {
        {1, 3700, 2150, 3552, 2080},  // the 304-pixel window ends at the sensor's edge
        {1, 101, 51, 101 & ~1u, 51 & ~1u},
        {2, 101, 51, 202, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startX);
        setGeometry(300, 100, 1, c.hard, false);
        cam->startX = c.startX;
        cam->startY = c.startY;
        // The largest allowed start depends on the window size, so the size is set before the
        // position.
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(cam->sensorStartX, c.x);
        EXPECT_EQ(cam->sensorStartY, c.y);
        // This field counts binned pixels: 202 / 2 = 101 in the last row.
        EXPECT_EQ(cam->hwStartX, c.x / c.hard);
        EXPECT_EQ(sensor16(model(), 0x303C), c.x);
        EXPECT_EQ(sensor16(model(), 0x3044), c.y);
    }
}

}  // namespace
}  // namespace vrs::test
