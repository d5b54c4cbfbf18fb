// Waits of vrs that must end: a set point the cooler cannot reach, a time limit,
// and a reader of its output that has gone away.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "CommandProcess.h"
#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using test::CommandProcess;
using test::Outcome;
using test::ScratchDir;

const std::vector<std::string> kCamera = {"--camera", "Merrow 455C PRO", "--no-noise"};

std::vector<std::string> vrsOnBus(const std::vector<std::string>& args) {
    std::vector<std::string> command = {VRS_BIN};
    command.insert(command.end(), args.begin(), args.end());
    return test::onVirtualBus(kCamera, command);
}

// As `vrs … | head -1`: the first line read, then the pipe closed. Each command
// would otherwise run for minutes; it ends at once, without a word on stderr.
TEST(VrsWaits, EveryCommandEndsQuietlyWhenItsReaderGoes) {
    ScratchDir work;
    const std::vector<std::vector<std::string>> commands = {
        {"cool", "0", "--target", "-10"},
        {"cool", "0", "--target", "-10", "--wait"},
        {"capture", "0", "--exposure", "600", "--roi", "0,0,64,32", "--out", work.file("c.fits")},
        {"video", "0", "--seconds", "600", "--exposure", "0.01", "--roi", "0,0,64,32"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 4 ? " " + args[4] : ""));
        CommandProcess run(vrsOnBus(args), work.file("err"));
        EXPECT_FALSE(run.line().empty());
        run.closeOutput();
        const Outcome o = run.wait();
        EXPECT_EQ(o.exitCode, 128 + SIGPIPE);
        EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(work.names(), std::vector<std::string>{"err"}) << "no frame was half written";
}

TEST(VrsWaits, ATimeLimitEndsTheWaitOrTheRegulation) {
    ScratchDir work;
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // a pattern
    } cases[] = {
        {{"cool", "0", "--target", "-40", "--wait", "--timeout", "3"},
         1,
         "vrs: -40 °C not reached within 3 s: the sensor holds -?[0-9]+\\.[0-9] °C at [0-9]+ % power, "
         "-?[0-9]+\\.[0-9] degrees below ambient\n"},
        {{"cool", "0", "--target", "-40", "--timeout", "3"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        const Outcome o = test::runCommand(vrsOnBus(c.args), work.file("err"));
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_TRUE(std::regex_match(o.err, std::regex(c.err))) << o.err;
    }
}

// The virtual cooler reaches 35 degrees below ambient at full drive, as a real one
// might: -40 C is beyond it. The wait ends once the drive has stayed at its ceiling
// and the temperature has stopped falling, at the thermal model's own pace (a few
// minutes), with where the sensor holds.
TEST(VrsWaits, AnUnreachableSetPointEndsTheWaitWithWhereTheSensorHolds) {
    ScratchDir work;
    const Outcome o =
        test::runCommand(vrsOnBus({"cool", "0", "--target", "-40", "--wait"}), work.file("err"));
    EXPECT_EQ(o.exitCode, 1) << o.err;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(o.err, m,
                         std::regex("vrs: -40 °C is out of reach: the sensor holds (-?[0-9]+\\.[0-9]) °C "
                                    "at (1[0-9][0-9]|9[5-9]) % power, ([0-9]+\\.[0-9]) degrees below "
                                    "ambient\n")))
        << o.err;
    const double held = std::stod(m[1]), below = std::stod(m[3]);
    EXPECT_GT(held, -40.0);
    EXPECT_GT(below, 10.0) << "it did cool";
    // The last line shown is the reading the message gives.
    const size_t last = o.out.rfind("temperature", o.out.size() - 2);
    ASSERT_NE(last, std::string::npos) << o.out;
    EXPECT_NEAR(std::stod(o.out.substr(last + 11)), held, 0.051) << o.out;
}

}  // namespace
}  // namespace vrs::cli
