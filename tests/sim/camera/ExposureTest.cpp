// FPGA-timed exposures: release and readout, the sensor's low power and its link,
// and the frame memory that sends the last frame again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Imx455Driver.h"

namespace vrs::sim::test {
namespace {

using namespace std::chrono_literals;

// One frame as the host receives it: 64 × 32 pixels of 2 bytes make 4096 payload bytes, plus the
// envelope. As a drain limit it takes at most one frame, so a second drain shows whether another
// was sent.
constexpr size_t kFrame = 64 * 32 * 2 + FrameStream::kEnvelope;

// A mono IMX455 set up for small FPGA-timed frames, streaming.
class LongExposure : public testing::Test {
  protected:
    // The 300 ms exposure leaves room for a test to clear register 6 first, so that the falling
    // bit ends the exposure and not the register. Streaming starts last, once size, exposure and
    // FPGA timing are in place.
    explicit LongExposure(uint16_t productId = kMonoImx455)
        : camera(optionsWith([&](auto& o) {
              o.productId = productId;
              o.noise = false;
          })),
          d(camera) {
        d.resolution(64, 32, 1, 1, true, false);
        d.startPosition(1000, 1000, 1, 1);
        d.exposureUs(300000);
        d.fpgaTimed(true);
        d.start();
    }

    // Reads FPGA register 42, where bit 0x02 reports the link. at(0) throws on an empty reply, so
    // a refused request cannot pass for "link down".
    bool linkUp() { return (sendIn(camera, 0xC2, 0, 42, 1).data.at(0) & 0x02) != 0; }
    bool frameHeld() { return (sendIn(camera, 0xC2, 0, 7, 1).data.at(0) & 0x10) != 0; }

    VirtualCamera camera;
    Imx455Driver d;
};

TEST_F(LongExposure, NothingUntilReleasedThenReadOutWhenTheBitFalls) {
    EXPECT_TRUE(drain(camera, kFrame).empty()) << "no exposure released";
    d.fpga(6, 1);
    EXPECT_EQ(camera.counters().exposuresReleased, 1u);
    EXPECT_TRUE(drain(camera, kFrame).empty()) << "exposing";
    d.fpga(6, 0);
    EXPECT_EQ(drain(camera, kFrame).size(), kFrame);
    EXPECT_TRUE(drain(camera, kFrame).empty()) << "one exposure, one frame";
}

TEST_F(LongExposure, ReadOutWhenTheExposureRegisterRunsOut) {
    // The latch exists before the release, so the wake at the end of the exposure cannot come
    // before anyone counts it.
    WakeLatch latch(camera);
    d.exposureUs(50000);
    const auto t0 = std::chrono::steady_clock::now();
    d.fpga(6, 1);
    const Bytes frame = awaitBytes(camera, latch, kFrame);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 50ms);
    EXPECT_EQ(frame.size(), kFrame);
    d.fpga(6, 0);  // the late fall reads out nothing more
    EXPECT_TRUE(drain(camera, kFrame).empty());
}

// What the frame thread does around a long exposure: low power, wake, reconnect.
TEST_F(LongExposure, LowPowerDropsTheLinkUntilReconnectedAfterWaking) {
    // Bit 1 stays set in each write until the end of the test, because its fall would start the
    // readout. Bit 2 stops driving the sensor, 4 asks for low power and 8 reconnects the link.
    d.fpga(6, 1);
    d.sensor(0x019E, 5);
    d.fpga(6, 1 | 2);
    EXPECT_TRUE(linkUp()) << "not driving the sensor keeps the link";
    d.fpga(6, 1 | 2 | 4);
    EXPECT_TRUE(camera.counters().sensorLowPower);
    EXPECT_FALSE(linkUp());
    d.fpga(6, 1 | 2 | 4 | 8);
    EXPECT_FALSE(linkUp()) << "a reconnect while in low power does nothing";

    d.fpga(6, 1 | 2);  // low power off
    d.sensor(0x019E, 1);
    d.fpga(6, 1);  // driving again
    EXPECT_FALSE(linkUp()) << "awake, not yet reconnected";
    d.fpga(6, 1 | 8);
    EXPECT_TRUE(linkUp());
    EXPECT_FALSE(camera.counters().sensorLowPower);
    // The readout starts here, with the sensor awake and the link up again, so the time spent
    // asleep during the exposure costs no frame.
    d.fpga(6, 0);
    EXPECT_EQ(drain(camera, kFrame).size(), kFrame);
    EXPECT_EQ(camera.counters().readoutsLost, 0u);
}

TEST_F(LongExposure, ReadoutWhileAsleepOrUnlinkedSendsNothing) {
    struct Case {
        const char* name;
        bool wakeSensor, reconnect;
    } const cases[] = {{"sensor still in low power", false, false}, {"awake, link down", true, false}};
    // Both cases share one camera and its running count of lost readouts, so the expected value
    // goes up to 1 and then 2.
    unsigned lost = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.fpga(6, 1);
        d.sensor(0x019E, 5);
        d.fpga(6, 1 | 2 | 4);
        if (c.wakeSensor) {
            d.fpga(6, 1);
            d.sensor(0x019E, 1);
        }
        // This clears the low-power bit along with the exposure bit, but in the first case sensor
        // register 0x019E still holds 5. No case has written bit 8 by now, so the link is down in
        // both.
        d.fpga(6, 0);
        EXPECT_TRUE(drain(camera, kFrame).empty());
        EXPECT_EQ(camera.counters().readoutsLost, ++lost);
        d.sensor(0x019E, 1);
        d.fpga(6, 8);  // recover for the next case
    }
}

TEST_F(LongExposure, FrameMemorySendsTheLastFrameAgain) {
    EXPECT_FALSE(frameHeld());
    d.fpga(6, 1);
    d.fpga(6, 0);
    const Bytes first = drain(camera, kFrame);
    ASSERT_EQ(first.size(), kFrame);
    EXPECT_TRUE(frameHeld());
    d.fpga(7, 1);
    EXPECT_EQ(drain(camera, kFrame), first) << "same tag, same content";
    EXPECT_EQ(camera.counters().framesResent, 1u);

    // A resend asked for mid-frame replaces the partial frame.
    d.fpga(6, 1);
    d.fpga(6, 0);
    // Takes 1024 bytes of the second frame and leaves the rest unsent, so the resend below arrives
    // in the middle of a frame.
    const Bytes part = drain(camera, 1024, 1024);
    d.fpga(7, 1);
    const Bytes again = drain(camera, kFrame);
    ASSERT_EQ(again.size(), kFrame);
    // Byte 2 is the frame's tag. The first exposure had 0 and its resend kept that number, so the
    // second exposure has 1.
    EXPECT_EQ(again[2], 1) << "the second exposure's frame";
    EXPECT_TRUE(std::equal(part.begin(), part.end(), again.begin()));
}

class WithoutFrameMemory : public LongExposure {
  protected:
    WithoutFrameMemory() : LongExposure(0x2242) {}
};

TEST_F(WithoutFrameMemory, ReloadSendsNothing) {
    d.fpga(6, 1);
    d.fpga(6, 0);
    // The 1 MiB limit spares the test from knowing this product's frame size. A frame has to come
    // here, or the silence after the reload would prove nothing.
    ASSERT_FALSE(drain(camera, 1 << 20).empty());
    EXPECT_FALSE(frameHeld());
    d.fpga(7, 1);
    EXPECT_TRUE(drain(camera, 1 << 20).empty());
}

}  // namespace
}  // namespace vrs::sim::test
