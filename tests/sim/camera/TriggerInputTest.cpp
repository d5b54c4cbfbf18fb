// The trigger input: a triggered exposure's release arms the camera and the next
// pulse on the input begins it; a pulse with nothing armed does nothing. The timing
// model takes the time as an argument, so these run on a clock of their own.
#include <gtest/gtest.h>

#include <chrono>

#include "ExposureControl.h"
#include "Imx455Driver.h"

namespace vrs::sim::test {
namespace {

using namespace std::chrono_literals;
using Clock = ExposureControl::Clock;

constexpr uint8_t kRelease = ExposureControl::kRelease;

ExposureControl::Timing triggered() {
    ExposureControl::Timing t;
    t.fpgaTimed = true;
    t.shutter = true;
    t.exposure = 10ms;
    return t;
}

// Frames read out from `from` until `until`, asking every millisecond.
unsigned framesBetween(ExposureControl& e, const ExposureControl::Timing& t, Clock::time_point from,
                       Clock::time_point until) {
    unsigned frames = 0;
    for (auto now = from; now <= until; now += 1ms) frames += e.poll(true, t, now).frame ? 1 : 0;
    return frames;
}

TEST(TriggerInput, AReleaseArmsAndEachPulseBeginsOneExposure) {
    ExposureControl e;
    e.setTriggerInput(true);
    const auto t = triggered();
    const Clock::time_point t0{};
    e.streamStarted(t, t0);
    e.control(kRelease, true, t, t0);
    EXPECT_TRUE(e.armed());
    EXPECT_EQ(e.released(), 0u);
    EXPECT_EQ(framesBetween(e, t, t0, t0 + 10s), 0u) << "armed, nothing until the pulse";
    EXPECT_TRUE(e.armed()) << "armed however long the pulse takes";

    const auto pulse = t0 + 10s;
    EXPECT_TRUE(e.pulse(true, t, pulse));
    EXPECT_FALSE(e.armed());
    EXPECT_FALSE(e.pulse(true, t, pulse + 1ms)) << "the exposure has begun: nothing is armed";
    EXPECT_EQ(framesBetween(e, t, pulse, pulse + 9ms), 0u) << "the exposure runs from the pulse";
    EXPECT_EQ(framesBetween(e, t, pulse + 10ms, pulse + 5s), 1u);

    // Released again with the bit still set from the last one: armed again.
    e.control(kRelease, true, t, pulse + 6s);
    EXPECT_TRUE(e.armed());
    EXPECT_TRUE(e.pulse(true, t, pulse + 7s));
    EXPECT_EQ(framesBetween(e, t, pulse + 7s, pulse + 8s), 1u);
    EXPECT_EQ(e.released(), 2u);
    EXPECT_EQ(e.armings(), 2u);
    EXPECT_EQ(e.pulsesIgnored(), 1u);
}

// Where the release begins the exposure at once, as a camera with no trigger source.
TEST(TriggerInput, BeginsAtTheReleaseWithoutAnInputOrWhenTheHostTimesIt) {
    struct Case {
        const char* name;
        bool input, fpgaTimed, shutter;
    } const cases[] = {
        {"no input attached", false, true, true},
        {"a long exposure: FPGA-timed without the shutter", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureControl e;
        e.setTriggerInput(c.input);
        auto t = triggered();
        t.fpgaTimed = c.fpgaTimed;
        t.shutter = c.shutter;
        const Clock::time_point t0{};
        e.streamStarted(t, t0);
        e.control(kRelease, true, t, t0);
        EXPECT_FALSE(e.armed());
        EXPECT_EQ(e.released(), 1u);
        EXPECT_EQ(framesBetween(e, t, t0, t0 + 1s), 1u);
        EXPECT_FALSE(e.pulse(true, t, t0 + 2s));
        EXPECT_EQ(framesBetween(e, t, t0 + 2s, t0 + 3s), 0u) << "the pulse began nothing";
    }
}

TEST(TriggerInput, PulsesWithNothingArmedAreIgnoredAndCounted) {
    struct Case {
        const char* name;
        void (*disarm)(ExposureControl&, const ExposureControl::Timing&, Clock::time_point);
    } const cases[] = {
        {"never released", [](ExposureControl&, const ExposureControl::Timing&, Clock::time_point) {}},
        {"the release withdrawn (the bit falls)",
         [](ExposureControl& e, const ExposureControl::Timing& t, Clock::time_point now) {
             e.control(kRelease, true, t, now);
             e.control(0, true, t, now + 1ms);
         }},
        {"the FPGA reset",
         [](ExposureControl& e, const ExposureControl::Timing& t, Clock::time_point now) {
             e.control(kRelease, true, t, now);
             e.fpgaReset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureControl e;
        e.setTriggerInput(true);
        const auto t = triggered();
        const Clock::time_point t0{};
        e.streamStarted(t, t0);
        c.disarm(e, t, t0);
        EXPECT_FALSE(e.armed());
        EXPECT_FALSE(e.pulse(true, t, t0 + 1s));
        EXPECT_FALSE(e.pulse(true, t, t0 + 2s));
        EXPECT_EQ(framesBetween(e, t, t0, t0 + 3s), 0u);
        EXPECT_EQ(e.released(), 0u);
        EXPECT_EQ(e.pulsesIgnored(), 2u);
    }
}

// The camera's side: only the models with the input take pulses; the rest release
// a triggered exposure as they always did.
TEST(TriggerInput, AModelWithoutTheInputIgnoresIt) {
    VirtualCamera camera(optionsWith([](auto& o) {
        o.productId = kMonoImx455;
        o.noise = false;
        o.triggerInput = true;
    }));
    ASSERT_FALSE(camera.model().hasTriggerInput);
    Imx455Driver d(camera);
    d.resolution(64, 32, 1, 1, true, false);
    d.startPosition(1000, 1000, 1, 1);
    d.exposureUs(1000);
    d.fpga(3, 3);  // FPGA-timed with the shutter, as trigger mode programs it
    d.start();
    d.fpga(6, 1);
    EXPECT_EQ(camera.counters().exposuresReleased, 1u);
    EXPECT_FALSE(camera.armed());
    EXPECT_FALSE(camera.pulseTrigger());
    EXPECT_EQ(camera.counters().pulsesIgnored, 0u) << "no input, no pulses";
    for (const uint16_t id : {0x178B, 0x462A, 0x464A}) EXPECT_TRUE(ProductModel::of(id).hasTriggerInput) << id;
}

}  // namespace
}  // namespace vrs::sim::test
