// The SDK's log: lines with a level and a category (usb, camera, sensor, registry,
// api, libusb) written to standard error, or to the file VRS_LOG_FILE names. Off
// unless VRS_LOG asks for it, so a program that does not ask pays one atomic load
// per call site.
//
// VRS_LOG is a level ("error", "warning", "info", "debug") for every category, or a
// list such as "warning,usb:debug,libusb:info": a bare level sets the default, a
// "category:level" pair that category's.
//
// The log is never destroyed: cameras are closed and libusb contexts end from static
// destructors, and what they say on the way out is written like any other line.
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct libusb_context;

enum class VRSLogLevel : int { Off = 0, Error = 1, Warning = 2, Info = 3, Debug = 4 };

class VRSLog {
  public:
    static VRSLog& Instance();

    // Replaces the settings with those of a VRS_LOG text; empty or null: off.
    void Configure(const char* spec);
    // Where lines go: a file appended to, or standard error when null or empty.
    // False when the file cannot be opened; lines then go to standard error.
    bool SetFile(const char* path);

    bool Enabled(VRSLogLevel level, std::string_view category) const;
    void Write(VRSLogLevel level, std::string_view category, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void VWrite(VRSLogLevel level, std::string_view category, const char* format, va_list args);

    // Routes a libusb context's own messages here, at the level asked for "libusb".
    void AttachLibusb(libusb_context* context) const;

    static const char* LevelName(VRSLogLevel level);

    VRSLog(const VRSLog&) = delete;
    VRSLog& operator=(const VRSLog&) = delete;

  private:
    VRSLog();
    ~VRSLog() = delete;
    VRSLogLevel LevelOf(std::string_view category) const;

    // The most verbose level of any category: the cheap test before the real one.
    std::atomic<int> maxLevel_{0};
    mutable std::mutex mutex_;  // guards everything below
    VRSLogLevel defaultLevel_ = VRSLogLevel::Off;
    std::vector<std::pair<std::string, VRSLogLevel>> categoryLevels_;
    int fd_ = -1;  // the log file, or -1 for standard error
};

// Logs at a level under a category, with printf arguments: VRS_LOG(Warning, "usb", ...)
// with a named level, VRS_LOG_AT with a level held in a variable.
#define VRS_LOG_AT(level, category, ...)                            \
    do {                                                            \
        if (VRSLog::Instance().Enabled(level, category))            \
            VRSLog::Instance().Write(level, category, __VA_ARGS__); \
    } while (0)
#define VRS_LOG(level, category, ...) VRS_LOG_AT(VRSLogLevel::level, category, __VA_ARGS__)
