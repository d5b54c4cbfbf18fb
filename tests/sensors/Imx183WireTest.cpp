// The IMX183 driver's own wire: its gain read back and refused, the window the FPGA
// cuts, exposure registers at every sensor bin. What it shares with the register-hold
// classes is a row of their table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx183.h"

namespace vrs::test {
namespace {

// Drives the IMX183 driver against a virtual camera and compares the registers that camera ends up
// holding with values worked out by hand. Each test puts the driver in a working state by writing
// its fields, calls one or two of its Cam methods, then reads the model's sensor and FPGA
// registers, its readout summary or the list of requests sent. The window and exposure tests are
// tables whose cases run in turn on one open camera, so each case has to overwrite what the one
// before it left.
class Imx183Wire : public ClassWire<VRSImx183, 0x1831> {
  protected:
    // Writes the driver's fields directly and sends nothing; a Cam call has to follow before the
    // camera sees the change. The start and size are in output pixels, after both binnings, and
    // bin must stay the product of the two or the driver's state contradicts itself.
    void geometry(uint8_t hardBin, uint8_t softBin, uint32_t w, uint32_t h, int32_t x, int32_t y, bool wide) {
        cam->hardBin = hardBin;
        cam->softBin = softBin;
        cam->bin = uint8_t(hardBin * softBin);
        cam->imgWidth = w;
        cam->imgHeight = h;
        cam->startX = x;
        cam->startY = y;
        cam->is16Bit = wide;
    }
};

// Neither the resolution nor the start position is set here, yet starting and stopping must still
// succeed. The window test checks the opposite, that the pattern is gone once both are set.
TEST_F(Imx183Wire, WithoutAWindowTheSensorStreamsItsPattern) {
    EXPECT_TRUE(cam->CamStart());
    EXPECT_TRUE(cam->CamStop());
    EXPECT_TRUE(model().readout().pattern) << "no window yet";
}

TEST_F(Imx183Wire, GainReachesTheSensorAndRefusalsFail) {
    for (const unsigned gain : {0u, 116u, 270u}) {
        SCOPED_TRACE(gain);
        EXPECT_TRUE(cam->CamGainSet(gain));
        EXPECT_EQ(model().readout().gain, gain) << "the virtual sensor reads the gain back";
    }
    // The code stops rising at 0x7A5, which is 1957: 280 and 600 give the same value, so a gain
    // above the range is held at the ceiling and does not wrap.
    EXPECT_EQ(VRSImx183::GainCode(280), 0x7A5) << "the code's ceiling";
    EXPECT_EQ(VRSImx183::GainCode(600), 0x7A5);

    // A stalled request has to come back as false from the call that needed it. The gain and the
    // offset are each failed through a different request.
    model().stall(0xB1);
    EXPECT_FALSE(cam->CamGainSet(100)) << "a gain the sensor refused";
    model().stall(0xB0);
    EXPECT_FALSE(cam->CamOffSet(20)) << "an offset the sensor refused";
}

// Checks how a start position is split between the sensor's window and the FPGA's crop. The window
// start counts unbinned sensor lines, while the crop counts lines after sensor binning, so the two
// add up only once the first is divided by the sensor bin.
TEST_F(Imx183Wire, WindowReadoutModeAndCrop) {
    struct Case {
        const char* name;
        uint8_t hardBin, softBin;
        uint32_t w, h;
        int32_t x, y;
        bool wide;
        // Expected: 0x0071, 0x006F, readout mode 0x0004..0x0006, FPGA format, crop, published start.
        uint16_t trim, vStart;
        uint8_t mode[3];
        uint8_t format;
        // The crop is a fixed margin plus the start in sensor-binned pixels. Across, the margin is
        // 96, 48 or 32 at sensor bin 1, 2 or 3, so x 800 unbinned gives 896, and x 202 with FPGA
        // bin 2 gives 48 + 404 = 452.
        uint16_t cropX, cropY;
        uint32_t sensorX, sensorY;
    };
    // In the low regions the window start stops short of the wanted line and the crop makes up the
    // rest. At bin 1, 1846 + 1154 = 3000. At sensor bin 2, 1844 / 2 + 778 = 1700, and at bin 3,
    // 1842 / 3 + 486 = 1100. 1844 divides by 4 and 1842 by 6, which keeps two-line colour cells
    // whole after binning.
    const Case cases[] = {
        {"full frame 8-bit", 1, 1, 5544, 3684, 0, 0, false, 4, 0, {0x00, 0x01, 0x20}, 0x00, 96, 18, 0, 0},
        {"region 16-bit",
         1,
         1,
         256,
         128,
         800,
         600,
         true,
         923,
         600,
         {0x00, 0x03, 0x30},
         0x81,
         896,
         18,
         800,
         600},
        {"region low on the sensor: the window starts higher, the FPGA drops the lines between",
         1,
         1,
         300,
         120,
         36,
         3000,
         false,
         923,
         1846,
         {0x00, 0x01, 0x20},
         0x00,
         132,
         18 + 1154,
         36,
         3000},
        {"full frame at sensor bin 2",
         2,
         1,
         2772,
         1842,
         0,
         0,
         false,
         0,
         0,
         {0x19, 0x11, 0x70},
         0x01,
         48,
         4,
         0,
         0},
        {"sensor bin 2 low: the window start on whole binned colour cells",
         2,
         1,
         128,
         64,
         1000,
         1700,
         true,
         923,
         1844,
         {0x19, 0x11, 0x70},
         0x81,
         1048,
         4 + 778,
         2000,
         3400},
        {"sensor bin 3 low",
         3,
         1,
         120,
         60,
         400,
         1100,
         false,
         923,
         1842,
         {0x2E, 0x18, 0x30},
         0x01,
         432,
         6 + 486,
         1200,
         3300},
        {"sensor bin 2, FPGA bin 2",
         2,
         2,
         64,
         32,
         202,
         100,
         false,
         923,
         400,
         {0x19, 0x11, 0x70},
         0x01,
         452,
         4,
         808,
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geometry(c.hardBin, c.softBin, c.w, c.h, c.x, c.y, c.wide);
        model().clearTraffic();
        // Both calls run before any check, so the test does not pin which of them writes a given
        // register.
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_TRUE(cam->CamStartPosSet());
        EXPECT_EQ(sensor16(model(), 0x0071), c.trim);
        EXPECT_EQ(sensor16(model(), 0x006F), c.vStart);
        for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(model().sensorRegister(uint16_t(4 + i)), c.mode[i]) << i;
        // In these cases 0x80 goes with 16-bit output, and 0x01 is set in all but the unbinned
        // 8-bit ones.
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(fpgaLE(model(), 8, 2), c.cropX);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
        // The published sensor start is in unbinned pixels, so x 202 at 2 x 2 becomes 808, while
        // hwStartX keeps the 202 that was asked for.
        EXPECT_EQ(cam->sensorStartX, c.sensorX);
        EXPECT_EQ(cam->sensorStartY, c.sensorY);
        EXPECT_EQ(cam->hwStartX, uint32_t(c.x));
        EXPECT_EQ(cam->hwStartY, uint32_t(c.y));
        const sim::ReadoutSettings r = model().readout();
        EXPECT_FALSE(r.pattern) << "the window holds the frame the FPGA takes";
        // The model reports its position before FPGA binning, hence the factor softBin: 404 for x
        // 202 in the last case.
        EXPECT_EQ(r.hwX, int(c.softBin * c.x));
        EXPECT_EQ(r.hwY, int(c.softBin * c.y)) << "the picture starts where it was asked for";
    }
}

// Follows one exposure into the shutter line, the frame length and the FPGA's timer. The exposure
// runs from the shutter line to the end of the frame, so a short one is set by the difference of
// the two, and a long one leaves the frame at its normal length.
TEST_F(Imx183Wire, ExposureRegisters) {
    struct Case {
        const char* name;
        uint8_t hardBin;
        uint64_t exposure;
        bool isLong;
        const char* shutter;
        uint32_t lineClocks, frameLines;
        uint8_t expMode;
        uint32_t ticks;
    };
    const Case cases[] = {
        {"10 ms: the sensor's shutter", 1, 10000, false, "sen 000B=[F4 03]", 230, 1885, 0, 1562},
        {"10 ms at sensor bin 2: the frame grows to keep the shutter at 10", 2, 10000, false,
         "sen 000B=[0A 00]", 100, 2013, 0, 1562},
        {"0.9 s: a frame as long as the exposure", 1, 900000, false, "sen 000B=[08 00]", 230, 78272, 0,
         140625},
        {"1 s, long: the FPGA times it, the shutter at its minimum", 1, 1000000, true, "sen 000B=[08 00]",
         230, 1885, 1, 156250},
        {"2 s at sensor bin 3", 3, 2000000, true, "sen 000B=[0F 00]", 100, 1897, 1, 312500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geometry(c.hardBin, 1, c.hardBin == 1 ? 256 : 128, c.hardBin == 1 ? 128 : 64, 0, 0, false);
        cam->isUSB3 = true;
        cam->usbBwLimit = 100;
        ASSERT_TRUE(cam->CamResolutionSet());
        cam->exposure = c.exposure;
        cam->isLongExposure = c.isLong;
        // Clearing after the resolution call leaves only the exposure's own requests, so the first
        // one sent must be the shutter.
        model().clearTraffic();
        EXPECT_TRUE(cam->CamExpTimeSet());
        const Tokens t = sent();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.front(), c.shutter);
        EXPECT_EQ(fpgaLE(model(), 20, 2), c.lineClocks);
        EXPECT_EQ(fpgaLE(model(), 22, 3), c.frameLines);
        EXPECT_EQ(model().fpgaRegister(3), c.expMode) << "no shutter-timed trigger";
        EXPECT_EQ(fpgaLE(model(), 32, 4), c.ticks);
        // A short exposure can only end on a whole line. The 6 µs allowed is about half the
        // longest line here, since 0.9 s over 78264 lines is roughly 11.5 µs each. A long exposure
        // is left out because the FPGA times it.
        if (!c.isLong) {
            EXPECT_NEAR(model().readout().exposureUs, double(c.exposure), 6.0)
                << "the virtual sensor counts the exposure from the shutter line";
        }
    }
}

// The sensor is told to rest first, and only its success may let the FPGA follow. Comparing the
// whole list proves that nothing was sent after the refused write, which the exclamation mark
// flags.
TEST_F(Imx183Wire, ARefusedRestKeepsTheFpgaDrivingTheSensor) {
    model().stall(0xB0);
    EXPECT_FALSE(cam->CamLowPowerSet(true));
    EXPECT_EQ(sent(), (Tokens{"sen 0000=10 !"})) << "the FPGA keeps driving a sensor that did not rest";
}

}  // namespace
}  // namespace vrs::test
