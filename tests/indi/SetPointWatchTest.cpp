// When the driver calls a set point out of reach: full power, and the sensor no longer
// cooling for the settling time; never while it still cools or has power in hand.
#include <gtest/gtest.h>

#include <vector>

#include "SetPointWatch.h"

namespace vrs::indi {
namespace {

struct Reading {
    double at;  // seconds
    double temperature;
    int power;
};

// The watch's answer after each reading, towards a set point of -30 C.
std::vector<bool> answers(const std::vector<Reading>& readings) {
    SetPointWatch watch;
    std::vector<bool> out;
    for (const Reading& r : readings) out.push_back(watch.update(r.at, r.temperature, -30, r.power, 100));
    return out;
}

TEST(SetPointWatch, OutOfReachOnlyAfterFullPowerStopsCooling) {
    const double settle = SetPointWatch::kSettleSeconds;
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        std::vector<bool> expected;
    };
    const Case cases[] = {
        {"settled at full power",
         {{0, -10, 100}, {settle / 2, -10.05, 100}, {settle, -10, 100}},
         {false, false, true}},
        {"still cooling at full power",
         {{0, -10, 100}, {settle / 2, -10.5, 100}, {settle, -11, 100}, {settle * 1.4, -11.05, 100}},
         {false, false, false, false}},
        {"settled with power in hand",
         {{0, -10, 90}, {settle, -10, 90}, {settle * 3, -10, 95}},
         {false, false, false}},
        {"power dropped, the wait starts again",
         {{0, -10, 100}, {settle * 0.9, -10, 99}, {settle * 1.1, -10, 100}, {settle * 2.2, -10, 100}},
         {false, false, false, true}},
        {"at the set point", {{0, -30, 100}, {settle * 2, -30, 100}}, {false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(answers(c.readings), c.expected) << c.name;
}

TEST(SetPointWatch, ARestartForgetsTheWait) {
    SetPointWatch watch;
    const double settle = SetPointWatch::kSettleSeconds;
    EXPECT_FALSE(watch.update(0, -10, -30, 100, 100));
    watch.restart();
    EXPECT_FALSE(watch.update(settle, -10, -30, 100, 100)) << "the wait begins at the first reading after it";
    EXPECT_TRUE(watch.update(settle * 2, -10, -30, 100, 100));
}

}  // namespace
}  // namespace vrs::indi
