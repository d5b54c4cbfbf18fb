// The SDK's log as a user of vrs meets it: VRS_LOG and VRS_LOG_FILE set in the
// environment of a whole capture under vrs-virtual.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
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
    Outcome vrs(const std::vector<std::string>& env, const std::vector<std::string>& args,
                const std::string& model = "Merrow 455M PRO") {
        std::vector<std::string> command = {"/usr/bin/env"};
        command.insert(command.end(), env.begin(), env.end());
        command.push_back(VRS_BIN);
        command.insert(command.end(), args.begin(), args.end());
        return test::runCommand(test::onVirtualBus({"--camera", model, "--no-noise"}, command),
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

TEST_F(VrsLog, ADebugCaptureLogsEveryLayerOnceIntoTheFileAlone) {
    // An uncooled camera: vrs asks for its cooler, a call that fails.
    const std::string log = dir_.file("log.txt");
    const Outcome run = vrs({"VRS_LOG=debug", "VRS_LOG_FILE=" + log}, capture(), "Brel-C");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "libusb's own output, or any line, on stderr";

    const std::regex line(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z) \[(\d+) ([^\]]+)\] (VS\d+ )?)"
                          R"(vrs\[([a-z]+)\] (error|warning|info|debug): (.*))");
    std::map<std::string, int> perCategory;
    std::map<std::string, std::string> threads;  // tid -> name
    bool failedCall = false, cameraNamed = false;
    std::istringstream in(test::slurp(log));
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        ++perCategory[m[5]];
        threads[m[2]] = m[3];
        if (m[4].matched) cameraNamed = true;
        if (m[5] == "api" &&
            m[7].str().find("VRSGetConfigAttributesByConfigID(CoolerOn) failed: invalid configure") !=
                std::string::npos)
            failedCall = true;
        // libusb's lines once, without its own time, thread and level before ours.
        if (m[5] == "libusb") {
            EXPECT_EQ(m[7].str().find("libusb: "), std::string::npos) << text;
        }
    }
    for (const char* category : {"registry", "camera", "sensor", "usb", "api", "libusb"})
        EXPECT_GT(perCategory[category], 0) << category;
    EXPECT_TRUE(failedCall);
    EXPECT_TRUE(cameraNamed) << "lines of a camera's work carry its serial";
    bool captureThread = false;
    for (const auto& [tid, name] : threads) captureThread = captureThread || name == "vrs-capture";
    EXPECT_TRUE(captureThread) << "the capture thread's lines say which thread wrote them";
}

TEST_F(VrsLog, ASettingItCannotReadIsSaidOnceOnStderr) {
    const std::string levels =
        " (levels: off, error, warning, info, debug; categories: usb camera sensor registry api libusb)";
    struct Case {
        const char* setting;
        std::string warning;
    };
    const Case cases[] = {
        {"bogus", "vrs: VRS_LOG=\"bogus\": \"bogus\" is not a level; ignored" + levels + "\n"},
        {"usb:nonsense",
         "vrs: VRS_LOG=\"usb:nonsense\": \"nonsense\" is not a level; ignored" + levels + "\n"},
        {"error,cam:debug,usb:loud",
         "vrs: VRS_LOG=\"error,cam:debug,usb:loud\": \"cam\" is not a category, \"loud\" is not a level; "
         "those "
         "are ignored" +
             levels + "\n"},
        {" Warning , usb:error,", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const Outcome run = vrs({std::string("VRS_LOG=") + c.setting}, {"list"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, c.warning);
    }
}

}  // namespace
}  // namespace vrs::cli
