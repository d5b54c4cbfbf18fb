// The SDK's log: which lines the VRS_LOG settings let through, what it says of those
// it cannot read, how lines read, and libusb's own messages joining them.
#include <gtest/gtest.h>
#include <libusb.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "PrintLog.h"
#include "VRSLog.h"

namespace {

// Checks the logger by setting a spec, writing lines and reading the log file back as text. The
// logger is one shared instance, so its settings and output file would carry over from test to
// test. The fixture therefore points it at a fresh file before a test, and afterwards clears both
// and deletes the file. A test must call Configure before it logs, since an unset spec lets
// nothing through.
class Log : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side from writing to or deleting one
        // another's file.
        path_ = testing::TempDir() + "vrs-log-" + std::to_string(::getpid()) + ".txt";
        std::remove(path_.c_str());
        VRSLog::Instance().SetFile(path_.c_str());
    }
    void TearDown() override {
        VRSLog::Instance().Configure(nullptr);
        VRSLog::Instance().SetFile(nullptr);
        std::remove(path_.c_str());
    }
    // Rereads the whole file on each call, while the logger still has it set, so a line counts
    // only once it has reached the file. A file that does not exist reads as an empty string.
    std::string written() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path_;
};

TEST_F(Log, SettingsChooseTheLinesByLevelAndCategory) {
    using C = VRSLogCategory;
    struct Case {
        const char* spec;
        VRSLogLevel level;
        VRSLogCategory category;
        bool written;
    };
    // In "warning,usb:debug" the bare level is the default and the pair overrides it for one
    // category: a usb debug line passes, a camera debug line is dropped and a camera warning
    // passes.
    const Case cases[] = {
        {nullptr, VRSLogLevel::Error, C::Usb, false},  // off unless asked for
        {"", VRSLogLevel::Error, C::Usb, false},
        {"error", VRSLogLevel::Error, C::Camera, true},
        {"error", VRSLogLevel::Warning, C::Camera, false},
        {"WARNING", VRSLogLevel::Warning, C::Camera, true},
        {"info", VRSLogLevel::Debug, C::Usb, false},
        {"debug", VRSLogLevel::Debug, C::Sensor, true},
        {"warning,usb:debug", VRSLogLevel::Debug, C::Usb, true},
        {"warning,usb:debug", VRSLogLevel::Debug, C::Camera, false},
        {"warning,usb:debug", VRSLogLevel::Warning, C::Camera, true},
        {"usb:debug,warning", VRSLogLevel::Debug, C::Usb, true},  // the pair wins in any order
        {"usb:debug", VRSLogLevel::Error, C::Camera, false},      // no default: only usb
        {"debug,libusb:off", VRSLogLevel::Error, C::Libusb, false},
        {" api : info , registry:Debug", VRSLogLevel::Info, C::Api, true},
        {" api : info , registry:Debug", VRSLogLevel::Debug, C::Registry, true},
        {"loud,usb:shouting", VRSLogLevel::Error, C::Usb, false},  // unknown levels are skipped
        {"debug,usb:shouting", VRSLogLevel::Debug, C::Usb, true},  // ... and leave the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.spec ? c.spec : "(unset)") << " / " << VRSLog::CategoryName(c.category) << " "
                     << VRSLog::LevelName(c.level));
        // Starts again from an empty file; otherwise "value 42" left by an earlier case would
        // satisfy the search in this one.
        VRSLog::Instance().SetFile(nullptr);
        std::remove(path_.c_str());
        VRSLog::Instance().SetFile(path_.c_str());
        VRSLog::Instance().Configure(c.spec);
        // The query and the macro are checked separately, so the two cannot disagree about a line.
        EXPECT_EQ(VRSLog::Instance().Enabled(c.level, c.category), c.written);
        VRS_LOG_AT(c.level, c.category, "value %d", 42);
        EXPECT_EQ(written().find("value 42") != std::string::npos, c.written) << written();
    }
}

TEST_F(Log, WhatTheSettingsCannotSayIsNamed) {
    struct Case {
        const char* spec;
        std::vector<std::string> problems;
    };
    // The lists are compared whole, so wording and order count. An empty item between commas is
    // skipped silently, but "usb:" names a category with an empty level and is reported.
    const Case cases[] = {
        {"debug", {}},
        {"warning,,usb:debug,", {}},
        {"bogus", {"\"bogus\" is not a level"}},
        {"usb:nonsense", {"\"nonsense\" is not a level"}},
        {"debug,cam:debug", {"\"cam\" is not a category"}},  // a category misspelt
        {"bogus,usb:", {"\"bogus\" is not a level", "\"\" is not a level"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(VRSLog::Instance().Configure(c.spec), c.problems);
    }
}

TEST_F(Log, ALineCarriesTimeThreadCameraCategoryAndLevelAndEndsOnce) {
    VRSLog::Instance().Configure("debug");
    // The line break and space that end the message are trimmed, so the line ends in exactly one
    // newline.
    VRS_LOG(Warning, Camera, "open failed: %s\n ", "busy");
    {
        VRSLogCamera camera("VS4555000001");
        PrintLog(VRSLogCategory::Usb, "Usb Bulk Begin !!\n");
        {
            // The inner name replaces the outer one until this block ends; then the outer name
            // applies again.
            VRSLogCamera other("SCOPE2");
            // Joined at once, so that this line's place in the file is fixed. The new thread's id
            // is not known here, so the pattern accepts any digits for it.
            std::thread([] { PrintLog(VRSLogCategory::Sensor, "another thread has no camera"); }).join();
            PrintLog(VRSLogCategory::Sensor, "LineTime %f \n ", 1.5);
        }
        VRS_LOG(Info, Api, "back to the outer camera");
    }
    VRS_LOG(Error, Registry, "and to none");
    const std::string tid = std::to_string(::gettid());
    const std::string stamp = R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z )";
    // PrintLog takes no level, and its lines are expected at debug. What follows the thread id
    // inside the brackets is left open.
    const std::regex expected(
        stamp + R"(\[)" + tid + R"( [^\]]+\] vrs\[camera\] warning: open failed: busy\n)" + stamp + R"(\[)" +
        tid + R"( [^\]]+\] VS4555000001 vrs\[usb\] debug: Usb Bulk Begin !!\n)" + stamp +
        R"(\[\d+ [^\]]+\] vrs\[sensor\] debug: another thread has no camera\n)" + stamp + R"(\[)" + tid +
        R"( [^\]]+\] SCOPE2 vrs\[sensor\] debug: LineTime 1.500000\n)" + stamp + R"(\[)" + tid +
        R"( [^\]]+\] VS4555000001 vrs\[api\] info: back to the outer camera\n)" + stamp + R"(\[)" + tid +
        R"( [^\]]+\] vrs\[registry\] error: and to none\n)");
    // regex_match must cover the entire text, so a missing, extra or reordered line fails, as does
    // a doubled newline.
    EXPECT_TRUE(std::regex_match(written(), expected)) << written();
}

TEST_F(Log, LibusbMessagesJoinTheLog) {
    VRSLog::Instance().Configure("libusb:debug");
    // libusb writes to stderr unless the log takes its lines.
    testing::internal::CaptureStderr();
    libusb_context* context = nullptr;
    ASSERT_EQ(libusb_init(&context), 0);
    VRSLog::Instance().AttachLibusb(context);
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    // The list is valid only when the count is not negative; the 1 also drops the reference held
    // on each device. The listing is made just for the message it logs.
    if (n >= 0) libusb_free_device_list(list, 1);
    // Comes before the file is read, because the message logged on exit is among those looked for.
    libusb_exit(context);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string text = written();
    // libusb's own time, thread and level give way to ours.
    EXPECT_NE(text.find("vrs[libusb] debug: [libusb_get_device_list]"), std::string::npos) << text;
    EXPECT_NE(text.find("vrs[libusb] debug: [libusb_exit]"), std::string::npos) << text;
    EXPECT_EQ(text.find("[timestamp]"), std::string::npos) << text;
    EXPECT_EQ(text.find("vrs[usb]"), std::string::npos) << "only the category asked for";
}

}  // namespace
