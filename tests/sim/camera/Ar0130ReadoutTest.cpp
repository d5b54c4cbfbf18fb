// The AR0130's readout decoded from its registers alone: two contexts taking effect
// at the switch, frame timing from frame length and integration lines, 16-bit
// registers read back as words, gain and pedestal.
#include <gtest/gtest.h>

#include <chrono>

#include "Ar0130Sensor.h"
#include "CameraWire.h"

namespace vrs::sim::test {
namespace {

using A = Ar0130Sensor;

// Fills one of the two register sets through the addresses in c, so the same helper serves context
// A and context B. It leaves the line length and the switch word to the caller, because both
// contexts are decoded with one shared line length.
void writeContext(SensorRegisterFile& s, const A::Context& c, uint16_t col, uint16_t row, uint16_t frame,
                  uint16_t integration) {
    s.write(c.colStart, col);
    s.write(c.rowStart, row);
    s.write(c.frameLength, frame);
    s.write(c.integration, integration);
}

TEST(Ar0130Readout, AContextTakesEffectOnlyAtTheSwitch) {
    const A sensor;
    SensorRegisterFile s;
    FpgaRegisterFile fpga;
    s.write(A::kLineLength, 1390);
    writeContext(s, A::kContextA, 103, 56, 994, 647);
    s.write(A::kSwitch, 0x1000);
    ReadoutSettings r = sensor.decode(s, fpga);
    // The decoded origin is the start register less 3 columns and 6 rows: 103 gives 100 and 56
    // gives 50.
    EXPECT_EQ(r.hwX, 100);
    EXPECT_EQ(r.hwY, 50);

    // Every value differs from context A's, so a decode that mixed the two sets would show in the
    // position or in the exposure.
    writeContext(s, A::kContextB, 203, 106, 2000, 1999);
    r = sensor.decode(s, fpga);
    EXPECT_EQ(r.hwX, 100) << "context B waits for the switch";
    // Exposure is integration lines times line length over the pixel clock: 647 * 1390 / 90 is
    // about 9992.6 µs.
    EXPECT_NEAR(r.exposureUs, 647 * 1390 / 90.0, 1e-6);

    // Only bit 0x2000 changes from 0x1000, and that bit selects context B. Nothing is rewritten,
    // so the values stored earlier must now appear.
    s.write(A::kSwitch, 0x3000);
    r = sensor.decode(s, fpga);
    EXPECT_EQ(r.hwX, 200);
    EXPECT_EQ(r.hwY, 100);
    EXPECT_NEAR(r.exposureUs, 1999 * 1390 / 90.0, 1e-6);
}

TEST(Ar0130Readout, FramesAreTimedByFrameLengthAndLineLength) {
    struct Case {
        uint16_t lineLength, frameLength, integration, contextSwitch;
        double exposureUs, periodUs;
    };
    // Bit 0x4000 of the switch word picks the slower clock: 1799 lines * 1390 * 0.04 gives a
    // period of about 100024 µs. In the last two cases integration is one line short of the frame
    // length.
    const Case cases[] = {
        {1390, 994, 647, 0x1000, 647 * 1390 / 90.0, 994 * 1390 / 90.0},      // 1/90 µs clock
        {1390, 1799, 1798, 0x5000, 1798 * 1390 * 0.04, 1799 * 1390 * 0.04},  // 0.04 µs clock
        {1810, 995, 994, 0x1330, 994 * 1810 / 90.0, 995 * 1810 / 90.0},      // the gain leaves it alone
    };
    const A sensor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameLength);
        SensorRegisterFile s;
        s.write(A::kLineLength, c.lineLength);
        s.write(A::kSwitch, c.contextSwitch);
        writeContext(s, A::kContextA, 3, 6, c.frameLength, c.integration);
        s.write(A::kResetStream, 0x10CE);
        EXPECT_NEAR(sensor.decode(s, FpgaRegisterFile{}).exposureUs, c.exposureUs, 1e-6);
        const auto t = sensor.ownTiming(s);
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->fpgaTimed);
        EXPECT_FALSE(t->lowPowerDropsLink);
        using Us = std::chrono::duration<double, std::micro>;
        EXPECT_NEAR(Us(t->framePeriod).count(), c.periodUs, 0.01);
    }
}

// With 0x11C8 the frame is timed from outside the sensor, unlike the streaming value 0x10CE above.
// Clearing bit 0x0100 alone stops operation.
TEST(Ar0130Readout, TheTriggerModeIntegratesWhileTheTriggerIsHeld) {
    const A sensor;
    SensorRegisterFile s;
    s.write(A::kResetStream, 0x11C8);
    EXPECT_TRUE(sensor.operating(s));
    const auto t = sensor.ownTiming(s);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->fpgaTimed);
    EXPECT_TRUE(t->triggerWidth);
    s.write(A::kResetStream, 0x10C8);
    EXPECT_FALSE(sensor.operating(s)) << "stopped";
}

TEST(Ar0130Readout, GainAndPedestal) {
    struct Case {
        uint16_t contextSwitch, boost, fine;
        unsigned gain;  // 0.1 dB
    };
    // The factors multiply: 0x1330 gives x8, boost 0xD308 gives x1.25, and fine gain counts in
    // 1/32 steps. So 201 / 32 * 10 is x62.8, or 35.96 dB, which rounds to 360.
    const Case cases[] = {
        {0x1000, 0xD208, 32, 0},     // x1
        {0x1000, 0xD308, 32, 19},    // x1.25
        {0x1110, 0xD208, 32, 60},    // x2
        {0x1330, 0xD308, 32, 200},   // x10
        {0x1330, 0xD308, 201, 360},  // x62.8
    };
    const A sensor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        SensorRegisterFile s;
        s.write(A::kSwitch, c.contextSwitch);
        s.write(A::kBoost, c.boost);
        s.write(A::kFineGain, c.fine);
        s.write(A::kPedestal, 20);
        const ReadoutSettings r = sensor.decode(s, FpgaRegisterFile{});
        EXPECT_EQ(r.gain, c.gain);
        EXPECT_EQ(r.blackLevel, 320) << "12-bit steps on the 16-bit scale";
        EXPECT_EQ(r.adcBits, 12u);
    }
}

TEST(Ar0130Readout, RegistersReadBackAsLittleEndianWords) {
    VirtualCamera camera(optionsWith([](auto& o) { o.productId = 0x1303; }));
    // The register value travels in the request's value field and its address in the index. The
    // two bytes differ, so a swapped read back would fail.
    ASSERT_EQ(sendOut(camera, 0xB0, 0x5330, 0x30B0).status, Status::Ack);
    const ControlReply word = sendIn(camera, 0xB2, 0, 0x30B0, 2);
    ASSERT_EQ(word.status, Status::Ack);
    EXPECT_EQ(word.data, (Bytes{0x30, 0x53}));

    // The frame status reports standby unless the sensor streams.
    EXPECT_EQ(sendIn(camera, 0xB2, 0, 0x303C, 2).data, (Bytes{0x02, 0x00}));
    // The status follows the current stream setting both ways, so going back to 0x10C8 must bring
    // the standby bit back.
    sendOut(camera, 0xB0, 0x10CE, 0x301A);
    EXPECT_EQ(sendIn(camera, 0xB2, 0, 0x303C, 2).data, (Bytes{0x00, 0x00}));
    sendOut(camera, 0xB0, 0x10C8, 0x301A);
    EXPECT_EQ(sendIn(camera, 0xB2, 0, 0x303C, 2).data, (Bytes{0x02, 0x00}));
}

}  // namespace
}  // namespace vrs::sim::test
