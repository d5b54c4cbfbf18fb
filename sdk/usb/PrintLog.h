// Debug hook of the SDK. Calls stay in the code as markers of the events they
// name; the hook records nothing and no caller depends on it.
#pragma once

inline void PrintLog(const char* /*tag*/, const char* /*format*/, ...) {}
