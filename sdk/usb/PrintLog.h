// The SDK's debug hook: each call marks an event by a tag (USB, a sensor's name, ...)
// and goes to the log at debug level, in the category its tag belongs to.
#pragma once

#include <cstdarg>
#include <string_view>

#include "VRSLog.h"

inline std::string_view PrintLogCategory(std::string_view tag) {
    if (tag == "USB") return "usb";
    if (tag.substr(0, 3) == "IMX" || tag.substr(0, 2) == "AR") return "sensor";
    return tag;
}

inline void PrintLog(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void PrintLog(const char* tag, const char* format, ...) {
    const std::string_view category = PrintLogCategory(tag);
    VRSLog& log = VRSLog::Instance();
    if (!log.Enabled(VRSLogLevel::Debug, category)) return;
    va_list args;
    va_start(args, format);
    log.VWrite(VRSLogLevel::Debug, category, format, args);
    va_end(args);
}
