// AR0130 frame timing: clock, line length, frame length and integration lines from
// exposure, geometry, format and USB budget, in single precision; no device.
#include <gtest/gtest.h>

#include <optional>

#include "VRSAr0130.h"

namespace vrs::test {
namespace {

using Line = VRSAr0130::Line;

// Checks ComputeTiming as a pure calculation, with no camera or bus. A table gives inputs and the
// exact clock, line, frame and pace expected from them; a sweep then checks the relation behind
// the numbers, that integration lines times line time give the requested exposure to within one
// line. Each call depends on its TimingInput alone, including the line of a stream already
// running, so the cases can stand in any order.
struct TimingCase {
    const char* name;
    uint32_t width, height;
    uint8_t softBin;
    bool is16Bit, fpgaBin;
    uint64_t exposure;
    bool longExposure, usb3;
    uint8_t usbLimit;
    // 0 means no limit. With 10, the frame grows to 6474 lines, or 99987 µs.
    uint32_t fps;
    // Empty when the sensor is stopped. When set, lines are counted on this clock, even if the
    // next start would choose the other one.
    std::optional<Line> running;
    // Expected: the clock of the next start, the line counted in, frame length,
    // integration lines, frame period (µs), transfer pace (bytes per ms).
    bool slowClock;
    Line line;
    // For 10 ms on a 15.44 µs line, 10000 / 15.44 gives 647 whole lines, which fit in the 994 of a
    // full frame. The 256 x 128 region needs 323 lines for 5 ms, so its frame grows to 324.
    uint16_t frameLines, integration;
    uint32_t period;
    // Frame bytes over the period: 1284 * 964 bytes in 15351 µs make 80631 per ms.
    float pace;
};

// 1390 pixel clocks at 90 per µs, so about 15.44 µs a line.
constexpr Line kFast1390{false, 1390};

// clang-format off
const TimingCase kCases[] = {
    {"full frame, 10 ms: the shortest line",
     1284, 964, 1, false, true, 10000, false, true, 100, 0, std::nullopt,
     false, {false, 1390}, 994, 647, 15351, 80631},
    {"100 ms still runs on the fast clock",
     1284, 964, 1, false, true, 100000, false, true, 100, 0, std::nullopt,
     false, {false, 1390}, 6475, 6474, 100002, 12377},
    {"above 100 ms the slow clock",
     1284, 964, 1, false, true, 100001, false, true, 100, 0, std::nullopt,
     true, {true, 1390}, 1799, 1798, 100024, 12374},
    {"0.9 s: the frame grows past the exposure",
     1284, 964, 1, false, true, 900000, false, true, 100, 0, std::nullopt,
     true, {true, 1390}, 16188, 16187, 900052, 1375},
    {"long exposure: a 400 ms frame, integrating all of it",
     1284, 964, 1, false, true, 2000000, true, true, 100, 0, std::nullopt,
     true, {true, 1390}, 7194, 7193, 300000, 4125},
    {"16-bit, 20 ms: the line follows the frame time",
     1284, 964, 1, true, true, 20000, false, true, 100, 0, std::nullopt,
     false, {false, 1810}, 995, 994, 20010, 123715},
    {"USB 2 at 50 %: the line may not outrun the budget",
     1284, 964, 1, false, true, 10000, false, false, 50, 0, std::nullopt,
     false, {false, 5664}, 994, 158, 62555, 19787},
    {"FPGA bin 2 transfers the binned frame",
     642, 482, 2, false, true, 10000, false, true, 100, 0, std::nullopt,
     false, {false, 1390}, 994, 647, 15351, 20157},
    {"host bin 2 transfers the whole window",
     642, 482, 2, false, false, 10000, false, true, 100, 0, std::nullopt,
     false, {false, 1390}, 994, 647, 15351, 80631},
    {"10 fps limit lengthens the frame",
     1284, 964, 1, false, true, 1000, false, true, 100, 10, std::nullopt,
     false, {false, 1390}, 6474, 64, 99987, 12379},
    {"shorter than a line: one integration line",
     1284, 964, 1, false, true, 10, false, true, 100, 0, std::nullopt,
     false, {false, 1390}, 994, 1, 15351, 80631},
    {"a region",
     256, 128, 1, false, true, 5000, false, true, 100, 0, std::nullopt,
     false, {false, 1390}, 324, 323, 5004, 6548},
    {"streaming on the fast clock, 200 ms: counted on the running clock",
     1284, 964, 1, false, true, 200000, false, true, 100, 0, kFast1390,
     true, {false, 1390}, 12950, 12949, 200005, 6188},
    {"streaming: the running line is kept",
     1284, 964, 1, true, true, 1000, false, true, 100, 0, Line{false, 1810},
     false, {false, 1810}, 994, 49, 19990, 123839},
    {"streaming: a smaller USB budget lengthens the line",
     1284, 964, 1, true, true, 1000, false, true, 35, 0, kFast1390,
     false, {false, 1809}, 994, 49, 19979, 123907},
};
// clang-format on

TEST(Ar0130Timing, FromExposureGeometryAndBudget) {
    for (const TimingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        VRSAr0130::TimingInput in{};
        in.imgWidth = c.width;
        in.imgHeight = c.height;
        in.softBin = c.softBin;
        in.is16Bit = c.is16Bit;
        in.hasFpgaBin = c.fpgaBin;
        in.exposure = c.exposure;
        in.isLongExposure = c.longExposure;
        in.isUSB3 = c.usb3;
        // Bytes per ms, before the percentage. At 50 % this is 20400, so a line of 1284 bytes
        // needs 62.94 µs, which is 5664 pixel clocks.
        in.usb2Bandwidth = 40800;
        // At 35 % this is 127750, so a 16-bit line of 2568 bytes needs 20.1 µs, or 1809 clocks,
        // more than the running 1390.
        in.usb3Bandwidth = 365000;
        in.isUsbBwLimitSupported = true;
        in.usbBwLimit = c.usbLimit;
        in.isFrameRateLimitSupported = true;
        in.frameRateLimit = c.fps;
        in.running = c.running;
        const VRSAr0130::Timing t = VRSAr0130::ComputeTiming(in);
        EXPECT_EQ(t.slowClock, c.slowClock);
        EXPECT_EQ(t.line.slowClock, c.line.slowClock);
        EXPECT_EQ(t.line.lineLengthPck, c.line.lineLengthPck);
        EXPECT_EQ(t.frameLengthLines, c.frameLines);
        EXPECT_EQ(t.coarseIntegration, c.integration);
        EXPECT_EQ(t.framePeriod, c.period);
        // The table holds one value for both, as period and readout time must agree.
        EXPECT_EQ(t.frameReadoutTime, c.period);
        EXPECT_FLOAT_EQ(t.frameTransferPace, c.pace);
        // The sensor integrates inside its frame.
        EXPECT_LT(t.coarseIntegration, t.frameLengthLines);
    }
}

TEST(Ar0130Timing, IntegrationCoversTheExposureOnItsOwnClock) {
    // Whatever clock the line is counted on, the lines integrate the exposure asked for.
    for (uint64_t us : {500ull, 20000ull, 99999ull, 100001ull, 400000ull, 999999ull}) {
        // Stopped, streaming on the fast clock, and streaming on the slow one.
        for (const std::optional<Line>& running :
             {std::optional<Line>{}, std::optional<Line>{kFast1390}, std::optional<Line>{Line{true, 1390}}}) {
            SCOPED_TRACE(testing::Message()
                         << us << " us, running " << (running ? int(running->slowClock) : -1));
            // Fields not set below stay zero or false: 8-bit data, no long exposure and no frame
            // rate limit.
            VRSAr0130::TimingInput in{};
            in.imgWidth = 640;
            in.imgHeight = 480;
            in.softBin = 1;
            in.hasFpgaBin = true;
            in.exposure = us;
            in.isUSB3 = true;
            in.usb2Bandwidth = 40800;
            in.usb3Bandwidth = 365000;
            in.usbBwLimit = 100;
            in.running = running;
            const VRSAr0130::Timing t = VRSAr0130::ComputeTiming(in);
            // Microseconds per pixel clock: 25 clocks per µs on the slow clock, 90 on the fast
            // one.
            const double clock = t.line.slowClock ? 0.04 : 1.0 / 90.0;
            const double line = t.line.lineLengthPck * clock;
            // Lines are whole, so the result may miss by up to one: 500 µs on the running fast
            // line gives 32 lines, or about 494 µs.
            EXPECT_NEAR(t.coarseIntegration * line, double(us), line);
        }
    }
}

}  // namespace
}  // namespace vrs::test
