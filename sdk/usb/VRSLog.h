// The SDK's log: lines with a level and a category written to standard error, or to
// the file VRS_LOG_FILE names. Off unless VRS_LOG asks for it, so a program that does
// not ask pays one atomic load per call site.
//
// VRS_LOG is a level ("off", "error", "warning", "info", "debug") for every category,
// or a list such as "warning,usb:debug,libusb:info": a bare level sets the default, a
// "category:level" pair that category's. What it cannot read is said once on stderr.
//
// A line reads
//   2027-01-02T10:07:35.123456Z [4711 vrs-capture] VS4555000001 vrs[camera] debug: text
// with the UTC time, the thread's id and name, and the serial number of the camera
// the thread is working for, when there is one (VRSLogCamera).
//
// The log is never destroyed: cameras are closed and libusb contexts end from static
// destructors, and what they say on the way out is written like any other line.
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

struct libusb_context;

enum class VRSLogLevel : int { Off = 0, Error = 1, Warning = 2, Info = 3, Debug = 4 };

// Every category there is. Call sites name one of these, so that a misspelt category
// fails to compile instead of making a category no setting reaches.
enum class VRSLogCategory : int {
    Usb,       // the link: control requests, bulk transfers, device open and close
    Camera,    // the camera core: open, init, capture and cooling threads, frames
    Sensor,    // the sensor classes: programs, start and stop, timing
    Registry,  // enumeration of the bus, the camera slots, failed opens
    Api,       // public calls that fail, with their result
    Libusb,    // libusb's own messages
};
inline constexpr int kVRSLogCategoryCount = int(VRSLogCategory::Libusb) + 1;

class VRSLog {
  public:
    static VRSLog& Instance();

    // Replaces the settings with those of a VRS_LOG text; empty or null: off. Returns
    // a description of each item it could not read, which it skipped.
    std::vector<std::string> Configure(const char* spec);
    // Where lines go: a file appended to, or standard error when null or empty.
    // False when the file cannot be opened; lines then go to standard error.
    bool SetFile(const char* path);

    bool Enabled(VRSLogLevel level, VRSLogCategory category) const {
        return level != VRSLogLevel::Off &&
               int(level) <= levels_[int(category)].load(std::memory_order_relaxed);
    }
    void Write(VRSLogLevel level, VRSLogCategory category, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void VWrite(VRSLogLevel level, VRSLogCategory category, const char* format, va_list args);

    // Routes libusb's messages here, at the level asked for "libusb", instead of to
    // standard error; a context made after this is set up with that level too.
    void AttachLibusb(libusb_context* context) const;

    static const char* LevelName(VRSLogLevel level);
    static const char* CategoryName(VRSLogCategory category);

    VRSLog(const VRSLog&) = delete;
    VRSLog& operator=(const VRSLog&) = delete;

  private:
    VRSLog();
    ~VRSLog() = delete;

    std::atomic<int> levels_[kVRSLogCategoryCount] = {};
    std::mutex mutex_;  // guards fd_ and keeps lines whole
    int fd_ = -1;       // the log file, or -1 for standard error
};

// The camera the current thread works for while this lives: its serial number leads
// the thread's lines. Scopes nest; the inner one's camera is named.
class VRSLogCamera {
  public:
    explicit VRSLogCamera(const char* serial);
    ~VRSLogCamera();
    VRSLogCamera(const VRSLogCamera&) = delete;
    VRSLogCamera& operator=(const VRSLogCamera&) = delete;

    // The serial of the innermost scope on this thread; empty outside any.
    static const char* Current();

  private:
    char previous_[64];
};

// Logs at a level under a category, with printf arguments: VRS_LOG(Warning, Usb, ...)
// names both; VRS_LOG_AT takes them as values held in variables.
#define VRS_LOG_AT(level, category, ...)                            \
    do {                                                            \
        if (VRSLog::Instance().Enabled(level, category))            \
            VRSLog::Instance().Write(level, category, __VA_ARGS__); \
    } while (0)
#define VRS_LOG(level, category, ...) VRS_LOG_AT(VRSLogLevel::level, VRSLogCategory::category, __VA_ARGS__)
