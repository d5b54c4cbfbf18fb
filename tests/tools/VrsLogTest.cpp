// The SDK's log as a user of vrs meets it: VRS_LOG and VRS_LOG_FILE set in the
// environment of a whole capture under vrs-virtual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandProcess.h"
#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using test::Outcome;
using test::ScratchDir;

class VrsLog : public ::testing::Test {
  protected:
    // vrs ARGS with the variables ENV set, on a virtual bus with one camera.
    Outcome vrs(const std::vector<std::string>& env, const std::vector<std::string>& args) {
        std::vector<std::string> command = {"/usr/bin/env"};
        command.insert(command.end(), env.begin(), env.end());
        command.push_back(VRS_BIN);
        command.insert(command.end(), args.begin(), args.end());
        return test::runCommand(test::onVirtualBus({"--camera", "Merrow 455M PRO", "--no-noise"}, command),
                                dir_.file("err"));
    }
    std::vector<std::string> capture() const {
        return {"capture", "0", "--exposure", "0.01", "--roi", "0,0,64,32", "--out", dir_.file("f.fits")};
    }

    ScratchDir dir_;
};

TEST_F(VrsLog, WhatTheCamerasSayAtExitIsWrittenToo) {
    // The cameras' last close and their libusb contexts' end come from static
    // destructors, after main has returned: a log closed before them loses those
    // lines or writes into freed memory.
    const std::string log = dir_.file("log.txt");
    const Outcome run = vrs({"VRS_LOG=debug", "VRS_LOG_FILE=" + log}, capture());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = test::slurp(log);
    const size_t closed = text.rfind("Camera Device Closed");
    ASSERT_NE(closed, std::string::npos) << text;
    EXPECT_NE(text.find("[libusb_exit]", closed), std::string::npos) << text.substr(closed);
}

TEST_F(VrsLog, AnUnopenableLogFileIsReportedOnceAndTheLogGoesToStandardError) {
    const std::string missing = dir_.file("no-such-dir/log.txt");
    const Outcome run = vrs({"VRS_LOG=error", "VRS_LOG_FILE=" + missing}, capture());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "vrs: cannot open the log file \"" + missing +
                           "\" (VRS_LOG_FILE): No such file or directory; the log goes to standard error\n");
}

}  // namespace
}  // namespace vrs::cli
