// When a client calls a set point out of reach (vrs cool, the INDI driver): the drive
// at its ceiling for a whole window in which the sensor barely cooled; never while it
// still cools, has power in hand, or is at the set point.
#include <gtest/gtest.h>

#include <vector>

#include "ReachTracker.h"

namespace {

using vrs::client::ReachTracker;

struct Reading {
    double at;  // seconds
    double temperature;
    int power;
};

constexpr double kWindow = ReachTracker::kStallSeconds;

// The answer after each reading, towards a set point of -30 C with the ceiling at 95 %.
std::vector<bool> answers(const std::vector<Reading>& readings) {
    ReachTracker reach(-30, 95, kWindow, ReachTracker::kStallFall);
    std::vector<bool> out;
    for (const Reading& r : readings) {
        reach.add(r.at, r.temperature, r.power);
        out.push_back(reach.outOfReach());
    }
    return out;
}

TEST(ReachTracker, OutOfReachOnlyAfterAWindowAtTheCeilingWithoutCooling) {
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        std::vector<bool> expected;
    };
    const Case cases[] = {
        {"settled at full power",
         {{0, -10, 100}, {kWindow / 2, -10.2, 100}, {kWindow, -10.3, 100}},
         {false, false, true}},
        {"still cooling at full power",
         {{0, -10, 100}, {kWindow / 2, -10.5, 100}, {kWindow, -11, 100}, {kWindow * 1.5, -11.6, 100}},
         {false, false, false, false}},
        {"settled with power in hand",
         {{0, -10, 90}, {kWindow, -10, 90}, {kWindow * 3, -10, 94}},
         {false, false, false}},
        {"the drive left the ceiling: the window starts again",
         {{0, -10, 100},
          {kWindow * 0.9, -10, 80},
          {kWindow * 1.1, -10, 100},
          {kWindow * 1.5, -10, 100},
          {kWindow * 2.1, -10, 100}},
         {false, false, false, false, true}},
        {"at the set point", {{0, -30, 100}, {kWindow * 2, -30, 100}}, {false, false}},
        {"cooling again after a stall",
         {{0, -10, 100}, {kWindow, -10, 100}, {kWindow * 1.5, -11, 100}},
         {false, true, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(answers(c.readings), c.expected) << c.name;
}

}  // namespace
