// The SDK's debug hook: each call marks an event and goes to the log at debug level,
// under the category named as its tag.
#pragma once

#include <cstdarg>

#include "VRSLog.h"

inline void PrintLog(VRSLogCategory tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void PrintLog(VRSLogCategory tag, const char* format, ...) {
    VRSLog& log = VRSLog::Instance();
    if (!log.Enabled(VRSLogLevel::Debug, tag)) return;
    va_list args;
    va_start(args, format);
    log.VWrite(VRSLogLevel::Debug, tag, format, args);
    va_end(args);
}
