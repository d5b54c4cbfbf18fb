/*
 * Checks how FPGA register writes behave around the hold in register 1. While it is set,
 * multi-byte writes (0xC1) are acknowledged but only staged, and clearing it applies them in
 * order; single-byte writes (0xC0) take effect at once either way. Each test drives its own fresh
 * camera from the fixture, then reads the registers back over the wire or through the camera's
 * accessors.
 */
#include <gtest/gtest.h>

#include "CameraWire.h"

namespace vrs::sim::test {
namespace {

constexpr uint16_t kExposureReg = 32;
// Little-endian 0x0002625A; at the 6.4 µs per tick that Imx455Driver uses, this is one second.
const Bytes kExposure{0x5A, 0x62, 0x02, 0x00};  // 156250 ticks

class FpgaUpdateHold : public ::testing::Test {
  protected:
    void hold(uint16_t on) { ASSERT_EQ(sendOut(camera, 0xC0, on, 1).status, Status::Ack); }
    Bytes readFpga(uint16_t reg, uint16_t length) { return sendIn(camera, 0xC2, 0, reg, length).data; }

    VirtualCamera camera;
};

TEST_F(FpgaUpdateHold, StagesMultiByteWritesUntilReleased) {
    hold(1);
    EXPECT_TRUE(camera.fpgaUpdateHeld());
    EXPECT_EQ(sendOut(camera, 0xC1, 0, kExposureReg, kExposure).status, Status::Ack);
    EXPECT_EQ(readFpga(kExposureReg, 4), Bytes(4, 0));  // the FPGA keeps using the old value

    hold(0);
    EXPECT_FALSE(camera.fpgaUpdateHeld());
    EXPECT_EQ(readFpga(kExposureReg, 4), kExposure);
    EXPECT_EQ(camera.multiByteWritesOutsideHold(), 0u);
}

TEST_F(FpgaUpdateHold, WriteWithoutHoldTakesEffectButIsCounted) {
    sendOut(camera, 0xC1, 0, kExposureReg, kExposure);
    EXPECT_EQ(camera.fpgaRegisters(kExposureReg, 4), kExposure);
    EXPECT_EQ(camera.multiByteWritesOutsideHold(), 1u);

    sendOut(camera, 0xC0, 0x7F, 39);  // single-byte writes never need the hold
    EXPECT_EQ(camera.multiByteWritesOutsideHold(), 1u);
}

TEST_F(FpgaUpdateHold, StagedWritesApplyInOrderAndSingleBytesApplyAtOnce) {
    hold(1);
    sendOut(camera, 0xC1, 0, 12, {1, 2, 3, 4});
    // Overlaps the first write at registers 14 and 15, so the order shows: applied in turn the
    // release gives 1, 2, 9, 9, reversed it would give 1, 2, 3, 4.
    sendOut(camera, 0xC1, 0, 14, {9, 9});
    sendOut(camera, 0xC0, 0x42, 2);
    EXPECT_EQ(camera.fpgaRegister(2), 0x42);
    EXPECT_EQ(camera.fpgaRegisters(12, 4), Bytes(4, 0));
    hold(0);
    EXPECT_EQ(camera.fpgaRegisters(12, 4), (Bytes{1, 2, 9, 9}));
}

TEST_F(FpgaUpdateHold, ResetClearsRegistersAndDropsStagedWrites) {
    sendOut(camera, 0xC0, 0x10, 0);
    sendOut(camera, 0xC0, 0x81, 4);
    hold(1);
    sendOut(camera, 0xC1, 0, kExposureReg, kExposure);

    sendOut(camera, 0xC0, 1, 0);
    EXPECT_FALSE(camera.fpgaRunning());
    EXPECT_FALSE(camera.fpgaUpdateHeld());
    EXPECT_EQ(camera.fpgaRegister(4), 0);
    // A fresh hold and release would apply a staged write that had outlived the reset.
    hold(1);
    hold(0);
    EXPECT_EQ(camera.fpgaRegisters(kExposureReg, 4), Bytes(4, 0));
    EXPECT_EQ(readFpga(42, 6), (Bytes{0x02, 30, 7, 0x3C, 0x4A, 0x01}));  // status and version survive
}

}  // namespace
}  // namespace vrs::sim::test
