#include "VRSLog.h"

#include <fcntl.h>
#include <libusb.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

namespace {

constexpr const char* kLevelNames[] = {"off", "error", "warning", "info", "debug"};
constexpr const char* kCategoryNames[kVRSLogCategoryCount] = {"usb",      "camera", "sensor",
                                                              "registry", "api",    "libusb"};

// Initial-exec: the SDK is also loaded with dlopen (inside the host's plug-in), and
// LeakSanitizer's scan of dynamically allocated TLS blocks crashes on glibc 2.36 at
// exit; static TLS has room for these few bytes.
thread_local char t_serial[64] __attribute__((tls_model("initial-exec"))) = {};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool ParseLevel(std::string_view text, VRSLogLevel& level) {
    const std::string name = Lower(Trim(text));
    if (name == "warn") {
        level = VRSLogLevel::Warning;
        return true;
    }
    for (int l = 0; l <= int(VRSLogLevel::Debug); ++l)
        if (name == kLevelNames[l]) {
            level = VRSLogLevel(l);
            return true;
        }
    return false;
}

bool ParseCategory(std::string_view text, int& category) {
    const std::string name = Lower(Trim(text));
    for (int c = 0; c < kVRSLogCategoryCount; ++c)
        if (name == kCategoryNames[c]) {
            category = c;
            return true;
        }
    return false;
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

void Warn(const std::string& text) {
    const std::string line = "vrs: " + text + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

// libusb's lines carry its own time, thread and level ("[ 0.001441] [00000ea6]
// libusb: debug [libusb_open] open 2.3"); ours say that already, so only the
// function and the message are kept. Its banner explaining those fields is dropped.
void LibusbLine(libusb_context*, enum libusb_log_level level, const char* text) {
    VRSLogLevel ours = VRSLogLevel::Debug;
    if (level == LIBUSB_LOG_LEVEL_ERROR) ours = VRSLogLevel::Error;
    if (level == LIBUSB_LOG_LEVEL_WARNING) ours = VRSLogLevel::Warning;
    if (level == LIBUSB_LOG_LEVEL_INFO) ours = VRSLogLevel::Info;
    VRSLog& log = VRSLog::Instance();
    if (!log.Enabled(ours, VRSLogCategory::Libusb)) return;
    std::string_view line = text ? text : "";
    if (line.starts_with("[timestamp]") || line.starts_with("-----")) return;
    if (const size_t at = line.find("libusb: "); at != std::string_view::npos && line.starts_with("[")) {
        line.remove_prefix(at + 8);
        if (const size_t space = line.find(' '); space != std::string_view::npos)
            line.remove_prefix(space + 1);
    }
    log.Write(ours, VRSLogCategory::Libusb, "%.*s", int(line.size()), line.data());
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
    if (!SetFile(path))
        Warn(std::string("cannot open the log file \"") + path +
             "\" (VRS_LOG_FILE): " + std::strerror(errno) + "; the log goes to standard error");
    const char* spec = std::getenv("VRS_LOG");
    const std::vector<std::string> problems = Configure(spec);
    if (problems.empty()) return;
    std::string text = std::string("VRS_LOG=\"") + spec + "\": ";
    for (size_t i = 0; i < problems.size(); ++i) text += (i ? ", " : "") + problems[i];
    text += problems.size() == 1 ? "; ignored" : "; those are ignored";
    text += " (levels: off, error, warning, info, debug; categories:";
    for (const char* name : kCategoryNames) text += std::string(" ") + name;
    Warn(text + ")");
}

std::vector<std::string> VRSLog::Configure(const char* spec) {
    VRSLogLevel fallback = VRSLogLevel::Off;
    bool given[kVRSLogCategoryCount] = {};
    VRSLogLevel levels[kVRSLogCategoryCount] = {};
    std::vector<std::string> problems;
    std::string_view rest = spec ? spec : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (item.empty()) continue;
        const size_t colon = item.find(':');
        VRSLogLevel level;
        const std::string_view levelText = colon == std::string_view::npos ? item : item.substr(colon + 1);
        int category = -1;
        if (colon != std::string_view::npos && !ParseCategory(item.substr(0, colon), category)) {
            problems.push_back("\"" + std::string(Trim(item.substr(0, colon))) + "\" is not a category");
            continue;
        }
        if (!ParseLevel(levelText, level)) {
            problems.push_back("\"" + std::string(Trim(levelText)) + "\" is not a level");
            continue;
        }
        if (category < 0) {
            fallback = level;
        } else {
            given[category] = true;
            levels[category] = level;
        }
    }
    for (int c = 0; c < kVRSLogCategoryCount; ++c)
        levels_[c].store(int(given[c] ? levels[c] : fallback), std::memory_order_relaxed);
    return problems;
}

bool VRSLog::SetFile(const char* path) {
    const int fd = path && *path ? ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
    const int openError = errno;
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    errno = openError;
    return fd >= 0 || !path || !*path;
}

void VRSLog::Write(VRSLogLevel level, VRSLogCategory category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWrite(level, category, format, args);
    va_end(args);
}

void VRSLog::VWrite(VRSLogLevel level, VRSLogCategory category, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // Call sites end their texts in various ways; a line ends once.
    size_t n = std::strlen(text);
    while (n && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = 0;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    char thread[16] = {};
    ::prctl(PR_GET_NAME, thread, 0, 0, 0);
    char head[256];
    const size_t stamp = std::strftime(head, sizeof head, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(head + stamp, sizeof head - stamp, ".%06ldZ [%d %s] %s%svrs[%s] %s: ", now.tv_nsec / 1000,
                  int(::gettid()), thread, t_serial, t_serial[0] ? " " : "", CategoryName(category),
                  LevelName(level));
    std::string line = head;
    line.append(text, n).append("\n");
    std::lock_guard lock(mutex_);
    WriteAll(fd_ >= 0 ? fd_ : STDERR_FILENO, line.data(), line.size());
}

void VRSLog::AttachLibusb(libusb_context* context) const {
    const int level = levels_[int(VRSLogCategory::Libusb)].load(std::memory_order_relaxed);
    if (!context || level == int(VRSLogLevel::Off)) return;
    // The global handler, not the context's: libusb writes a line to stderr as well
    // unless a global handler takes it.
    static std::once_flag once;
    std::call_once(once, [] { libusb_set_log_cb(nullptr, LibusbLine, LIBUSB_LOG_CB_GLOBAL); });
    static constexpr libusb_log_level kLibusb[] = {LIBUSB_LOG_LEVEL_NONE, LIBUSB_LOG_LEVEL_ERROR,
                                                   LIBUSB_LOG_LEVEL_WARNING, LIBUSB_LOG_LEVEL_INFO,
                                                   LIBUSB_LOG_LEVEL_DEBUG};
    libusb_set_option(context, LIBUSB_OPTION_LOG_LEVEL, kLibusb[level]);
}

const char* VRSLog::LevelName(VRSLogLevel level) {
    const int l = int(level);
    return l >= 0 && l <= int(VRSLogLevel::Debug) ? kLevelNames[l] : "off";
}

const char* VRSLog::CategoryName(VRSLogCategory category) {
    const int c = int(category);
    return c >= 0 && c < kVRSLogCategoryCount ? kCategoryNames[c] : "?";
}

VRSLogCamera::VRSLogCamera(const char* serial) {
    std::memcpy(previous_, t_serial, sizeof previous_);
    std::memset(t_serial, 0, sizeof t_serial);
    if (serial) std::strncpy(t_serial, serial, sizeof t_serial - 1);
}

VRSLogCamera::~VRSLogCamera() {
    std::memcpy(t_serial, previous_, sizeof t_serial);
}

const char* VRSLogCamera::Current() {
    return t_serial;
}
