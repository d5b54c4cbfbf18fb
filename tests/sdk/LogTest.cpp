// The SDK's log: which lines the VRS_LOG settings let through, how they read, and
// libusb's own messages joining them.
#include <gtest/gtest.h>
#include <libusb.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "PrintLog.h"
#include "VRSLog.h"

namespace {

// Fixture for the process-wide log: SetUp points it at an empty file named after the process id,
// the tests choose their own settings with Configure, and written() reads the result back. The
// singleton outlives each test, so TearDown has to undo both the settings and the file.
class Log : public testing::Test {
  protected:
    void SetUp() override {
        path_ = testing::TempDir() + "vrs-log-" + std::to_string(::getpid()) + ".txt";
        std::remove(path_.c_str());
        VRSLog::Instance().SetFile(path_.c_str());
    }
    void TearDown() override {
        VRSLog::Instance().Configure(nullptr);
        VRSLog::Instance().SetFile(nullptr);
        std::remove(path_.c_str());
    }
    // Opens the file afresh on each call while the log still has it as its target, so a line must
    // have reached the file by the time the logging call returns.
    std::string written() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path_;
};

TEST_F(Log, SettingsChooseTheLinesByLevelAndCategory) {
    struct Case {
        const char* spec;
        VRSLogLevel level;
        const char* category;
        bool written;
    };
    const Case cases[] = {
        {nullptr, VRSLogLevel::Error, "usb", false},  // off unless asked for
        {"", VRSLogLevel::Error, "usb", false},
        {"error", VRSLogLevel::Error, "camera", true},
        {"error", VRSLogLevel::Warning, "camera", false},
        {"WARNING", VRSLogLevel::Warning, "camera", true},
        {"info", VRSLogLevel::Debug, "usb", false},
        {"debug", VRSLogLevel::Debug, "sensor", true},
        {"warning,usb:debug", VRSLogLevel::Debug, "usb", true},
        {"warning,usb:debug", VRSLogLevel::Debug, "camera", false},
        {"warning,usb:debug", VRSLogLevel::Warning, "camera", true},
        {"usb:debug", VRSLogLevel::Error, "camera", false},  // no default: only usb
        {"debug,libusb:off", VRSLogLevel::Error, "libusb", false},
        {"loud,usb:shouting", VRSLogLevel::Error, "usb", false},  // unknown levels are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.spec ? c.spec : "(unset)") << " / " << c.category << " "
                                        << VRSLog::LevelName(c.level));
        // Detaching before the removal and attaching again gives each case an empty file. A "value
        // 42" left by an earlier case would otherwise be found in one that expects nothing.
        VRSLog::Instance().SetFile(nullptr);
        std::remove(path_.c_str());
        VRSLog::Instance().SetFile(path_.c_str());
        VRSLog::Instance().Configure(c.spec);
        // The predicate and the macro are checked separately, so a line cannot be reported as
        // enabled and then dropped, or the reverse.
        EXPECT_EQ(VRSLog::Instance().Enabled(c.level, c.category), c.written);
        VRS_LOG_AT(c.level, c.category, "value %d", 42);
        EXPECT_EQ(written().find("value 42") != std::string::npos, c.written) << written();
    }
}

TEST_F(Log, ALineNamesCategoryAndLevelAndEndsOnce) {
    VRSLog::Instance().Configure("debug");
    // The newline and space at the end of the text are trimmed and a single newline is written.
    // The PrintLog calls below come out at debug level, with "USB" mapped to usb and "IMX455" to
    // sensor.
    VRS_LOG(Warning, "camera", "open failed: %s\n ", "busy");
    PrintLog("USB", "Usb Bulk Begin !!\n");
    PrintLog("IMX455", "LineTime %f \n ", 1.5);
    EXPECT_EQ(written(),
              "vrs[camera] warning: open failed: busy\n"
              "vrs[usb] debug: Usb Bulk Begin !!\n"
              "vrs[sensor] debug: LineTime 1.500000\n");
}

TEST_F(Log, LibusbMessagesJoinTheLog) {
    // With no default level, the other categories stay silent, which the last check relies on.
    VRSLog::Instance().Configure("libusb:debug");
    libusb_context* context = nullptr;
    ASSERT_EQ(libusb_init(&context), 0);
    VRSLog::Instance().AttachLibusb(context);
    libusb_device** list = nullptr;
    // Listing the devices gives libusb something to report once its messages are attached. A
    // negative count is an error and leaves no list to free.
    const ssize_t n = libusb_get_device_list(context, &list);
    if (n >= 0) libusb_free_device_list(list, 1);
    libusb_exit(context);
    const std::string text = written();
    EXPECT_NE(text.find("vrs[libusb] debug: "), std::string::npos) << text;
    EXPECT_EQ(text.find("vrs[usb]"), std::string::npos) << "only the category asked for";
}

}  // namespace
