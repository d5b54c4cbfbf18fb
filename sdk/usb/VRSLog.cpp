#include "VRSLog.h"

#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool ParseLevel(std::string_view text, VRSLogLevel& level) {
    static constexpr std::pair<const char*, VRSLogLevel> kNames[] = {
        {"off", VRSLogLevel::Off},      {"error", VRSLogLevel::Error}, {"warning", VRSLogLevel::Warning},
        {"warn", VRSLogLevel::Warning}, {"info", VRSLogLevel::Info},   {"debug", VRSLogLevel::Debug},
    };
    const std::string name = Lower(text);
    for (const auto& [n, l] : kNames)
        if (name == n) {
            level = l;
            return true;
        }
    return false;
}

void LibusbLine(libusb_context*, enum libusb_log_level level, const char* text) {
    VRSLogLevel ours = VRSLogLevel::Debug;
    if (level == LIBUSB_LOG_LEVEL_ERROR) ours = VRSLogLevel::Error;
    if (level == LIBUSB_LOG_LEVEL_WARNING) ours = VRSLogLevel::Warning;
    if (level == LIBUSB_LOG_LEVEL_INFO) ours = VRSLogLevel::Info;
    VRSLog& log = VRSLog::Instance();
    if (log.Enabled(ours, "libusb")) log.Write(ours, "libusb", "%s", text);
}

// Whole lines in one write each, so that lines of several threads, or of several
// processes appending to one file, never interleave.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

}  // namespace

VRSLog& VRSLog::Instance() {
    // Built in place and never destroyed, so that no order of static destructors can
    // leave a caller with a log that is gone.
    alignas(VRSLog) static unsigned char storage[sizeof(VRSLog)];
    static VRSLog* const log = new (storage) VRSLog;
    return *log;
}

VRSLog::VRSLog() {
    const char* path = std::getenv("VRS_LOG_FILE");
    if (!SetFile(path)) {
        const std::string text = std::string("vrs: cannot open the log file \"") + path + "\" (VRS_LOG_FILE): " +
                                 std::strerror(errno) + "; the log goes to standard error\n";
        WriteAll(STDERR_FILENO, text.data(), text.size());
    }
    Configure(std::getenv("VRS_LOG"));
}

void VRSLog::Configure(const char* spec) {
    std::lock_guard lock(mutex_);
    defaultLevel_ = VRSLogLevel::Off;
    categoryLevels_.clear();
    std::string_view rest = spec ? spec : "";
    int most = 0;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const size_t colon = item.find(':');
        VRSLogLevel level;
        if (colon == std::string_view::npos) {
            if (!ParseLevel(item, level)) continue;
            defaultLevel_ = level;
        } else {
            if (!ParseLevel(item.substr(colon + 1), level)) continue;
            categoryLevels_.emplace_back(Lower(item.substr(0, colon)), level);
        }
        most = std::max(most, int(level));
    }
    maxLevel_ = most;
}

bool VRSLog::SetFile(const char* path) {
    const int fd = path && *path ? ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
    const int openError = errno;
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    errno = openError;
    return fd >= 0 || !path || !*path;
}

VRSLogLevel VRSLog::LevelOf(std::string_view category) const {
    const std::string name = Lower(category);
    for (const auto& [c, l] : categoryLevels_)
        if (c == name) return l;
    return defaultLevel_;
}

bool VRSLog::Enabled(VRSLogLevel level, std::string_view category) const {
    if (int(level) > maxLevel_.load(std::memory_order_relaxed) || level == VRSLogLevel::Off) return false;
    std::lock_guard lock(mutex_);
    return int(level) <= int(LevelOf(category));
}

void VRSLog::Write(VRSLogLevel level, std::string_view category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWrite(level, category, format, args);
    va_end(args);
}

void VRSLog::VWrite(VRSLogLevel level, std::string_view category, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // Call sites end their texts in various ways; a line ends once.
    size_t n = std::strlen(text);
    while (n && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = 0;
    std::string line = "vrs[" + Lower(category) + "] " + LevelName(level) + ": " + text + "\n";
    std::lock_guard lock(mutex_);
    WriteAll(fd_ >= 0 ? fd_ : STDERR_FILENO, line.data(), line.size());
}

void VRSLog::AttachLibusb(libusb_context* context) const {
    if (!context) return;
    VRSLogLevel level;
    {
        std::lock_guard lock(mutex_);
        level = LevelOf("libusb");
    }
    if (level == VRSLogLevel::Off) return;
    libusb_set_log_cb(context, LibusbLine, LIBUSB_LOG_CB_CONTEXT);
    static constexpr libusb_log_level kLibusb[] = {LIBUSB_LOG_LEVEL_NONE, LIBUSB_LOG_LEVEL_ERROR,
                                                   LIBUSB_LOG_LEVEL_WARNING, LIBUSB_LOG_LEVEL_INFO,
                                                   LIBUSB_LOG_LEVEL_DEBUG};
    libusb_set_option(context, LIBUSB_OPTION_LOG_LEVEL, kLibusb[int(level)]);
}

const char* VRSLog::LevelName(VRSLogLevel level) {
    switch (level) {
        case VRSLogLevel::Error:
            return "error";
        case VRSLogLevel::Warning:
            return "warning";
        case VRSLogLevel::Info:
            return "info";
        case VRSLogLevel::Debug:
            return "debug";
        case VRSLogLevel::Off:
            break;
    }
    return "off";
}
