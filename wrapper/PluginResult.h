// Result codes of the camera wrapper; the host driver maps them to its own.
#pragma once

inline constexpr int PLUGIN_OK = 0;
inline constexpr int PLUGIN_ERR_COMMAND = -1;
inline constexpr int PLUGIN_ERR_NO_CAMERA = -2;
inline constexpr int PLUGIN_ERR_NOT_CONNECTED = -3;
inline constexpr int PLUGIN_ERR_NOT_AVAILABLE = -4;
inline constexpr int PLUGIN_ERR_NO_BUFFER = -5;
inline constexpr int PLUGIN_ERR_NOT_IDLE = -6;
inline constexpr int PLUGIN_ERR_READ_FAILED = -7;

// A cached value never set, and the answer of a getter whose control the camera lacks.
inline constexpr int VALUE_NOT_AVAILABLE = static_cast<int>(0xDEADBEEFu);
// The same sentinel as the 64-bit cache fields hold it (positive there).
inline constexpr long VALUE_NOT_AVAILABLE_LONG = 0xDEADBEEFL;
