// What the IMX585 driver sends: register writes inside the sensor's hold, FPGA
// requests and their order, through the real libusb to a virtual camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HoldSensorWire.h"
#include "VRSImx585.h"

namespace vrs::test {
namespace {

using Imx585Wire = ClassWire<VRSImx585, 0x5854>;

// The rows ask for the same 300 by 100 sensor pixels, split differently between soft bin and
// sensor bin, so the window registers stay equal while mode, crop and FPGA height change. HDR
// needs both mode 2 and 16-bit output; the last row has mode 2 at 8 bits and gets a single
// readout.
TEST_F(Imx585Wire, ResolutionProgramsReadoutModeWindowCropAndFpgaSize) {
    struct Case {
        const char* name;
        uint32_t width, height;
        uint8_t soft, hard;
        bool wide;
        int mode;
        uint8_t hdrMode, adcMode, binMode;  // 0x301A, 0x3022, 0x301B
        uint16_t sensorWidth, sensorHeight, cropY;
        uint8_t format;
        // Lines entering the FPGA, after the sensor's bin and before the soft bin, doubled in HDR:
        // 25 * 2 = 50 in the soft bin row, 50 * 2 = 100 for HDR on sensor bin 2.
        uint32_t fpgaHeight;
        uint8_t merge;
    };
    // clang-format off
    const Case cases[] = {
        {"8-bit", 300, 100, 1, 1, false, 0, 0x00, 0x00, 0, 304, 100, 21, 0x00, 100, 0},
        {"16-bit", 300, 100, 1, 1, true, 0, 0x00, 0x02, 0, 304, 100, 21, 0x81, 100, 0},
        {"sensor bin 2, 8-bit", 150, 50, 1, 2, false, 0, 0x00, 0x00, 1, 304, 100, 11, 0x01, 50, 0},
        {"soft bin 2 on sensor bin 2", 75, 25, 2, 2, true, 0, 0x00, 0x00, 1, 304, 100, 11, 0x81, 50, 0},
        {"HDR", 300, 100, 1, 1, true, 2, 0x10, 0x02, 0, 304, 100, 42, 0x81, 200, 1},
        {"HDR, sensor bin 2", 150, 50, 1, 2, true, 2, 0x10, 0x00, 1, 304, 100, 22, 0x81, 100, 1},
        {"mode 2, 8-bit: no HDR", 300, 100, 1, 1, false, 2, 0x00, 0x00, 0, 304, 100, 21, 0x00, 100, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry(c.width, c.height, c.soft, c.hard, c.wide, c.mode);
        // Drops earlier traffic, so that sent() below lists what CamResolutionSet() alone caused.
        model().clearTraffic();
        EXPECT_TRUE(cam->CamResolutionSet());
        EXPECT_EQ(model().sensorRegister(0x301A), c.hdrMode);
        EXPECT_EQ(model().sensorRegister(0x3022), c.adcMode);
        EXPECT_EQ(model().sensorRegister(0x301B), c.binMode);
        EXPECT_EQ(model().sensorRegister(0x30D5), c.hard == 2 ? 2 : 4);
        EXPECT_EQ(sensor16(model(), 0x303E), c.sensorWidth) << "rounded up to 16";
        EXPECT_EQ(sensor16(model(), 0x3046), c.sensorHeight);
        EXPECT_EQ(fpgaLE(model(), 8, 2), 0u);
        EXPECT_EQ(fpgaLE(model(), 10, 2), c.cropY);
        EXPECT_EQ(model().fpgaRegister(2), c.format);
        EXPECT_EQ(fpgaLE(model(), 14, 2), c.fpgaHeight);
        EXPECT_EQ(model().fpgaRegister(56), c.merge);
        EXPECT_EQ(model().sensorWritesOutsideHold(), 0u);
        // Gain and offset follow, since HDR programs both differently.
        const Tokens offset =
            held("3001", {"sen 30DC=[00 00]"}) + (c.merge ? Tokens{"fpga 54=[00 00]"} : Tokens{});
        const Tokens t = sent();
        // Only the tail is compared; in HDR the FPGA's own offset write follows after the sensor's
        // hold is released.
        EXPECT_EQ(Tokens(t.end() - long(offset.size()), t.end()), offset) << "the offset last";
    }
}

// The odd start 333,111 passes through unrounded at both sensor bins, so the start used equals the
// one asked for.
TEST_F(Imx585Wire, StartPositionIsTheSensorWindowAsAsked) {
    for (const uint8_t hard : {1, 2}) {
        SCOPED_TRACE(int(hard));
        setGeometry(100, 50, 2, hard, false);
        cam->startX = 333;
        cam->startY = 111;
        model().clearTraffic();
        EXPECT_TRUE(cam->CamStartPosSet());
        // The start is given in binned pixels but the registers count sensor pixels: 333 becomes
        // 666 at sensor bin 1 and 1332 at sensor bin 2.
        const uint32_t b = 2u * hard;
        EXPECT_EQ(cam->sensorStartX, 333 * b);
        EXPECT_EQ(cam->sensorStartY, 111 * b);
        EXPECT_EQ(cam->hwStartX, 333u);
        EXPECT_EQ(cam->hwStartY, 111u);
        EXPECT_EQ(sensor16(model(), 0x303C), 333 * b);
        EXPECT_EQ(sensor16(model(), 0x3044), 111 * b);
        // The first and last writes open and close the hold, so the start registers change
        // together.
        EXPECT_EQ(sent().front(), "sen 3001=1");
        EXPECT_EQ(sent().back(), "sen 3001=0");
    }
}

}  // namespace
}  // namespace vrs::test
