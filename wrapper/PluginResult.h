// Results of the camera wrapper. Inside the wrapper they travel as PluginResult; the
// host driver is handed their codes (PluginCode), which it maps to the host's own.
#pragma once

enum class PluginResult : int {
    Ok = 0,
    CommandFailed = -1,  // an SDK call failed
    NoCamera = -2,       // empty serial, no camera attached, or opening it failed
    NotConnected = -3,   // the operation needs an open camera
    NotAvailable = -4,   // the camera lacks the feature, or the request cannot be carried out
    NoBuffer = -5,       // the destination buffer is missing
    NotIdle = -6,        // the camera was not idle when an exposure was to start
    ReadFailed = -7,     // reading the frame failed
    // A getter whose control the camera lacks, or white balance asked of a monochrome camera.
    ValueNotAvailable = static_cast<int>(0xDEADBEEFu),
};

// The result as a log line names it.
constexpr const char* PluginResultName(PluginResult result) {
    switch (result) {
        case PluginResult::Ok:
            return "ok";
        case PluginResult::CommandFailed:
            return "camera command failed";
        case PluginResult::NoCamera:
            return "no camera";
        case PluginResult::NotConnected:
            return "not connected";
        case PluginResult::NotAvailable:
            return "not available";
        case PluginResult::NoBuffer:
            return "no buffer";
        case PluginResult::NotIdle:
            return "camera not idle";
        case PluginResult::ReadFailed:
            return "frame read failed";
        case PluginResult::ValueNotAvailable:
            return "value not available";
    }
    return "unknown result";
}

// The code the host driver is handed for a result.
constexpr int PluginCode(PluginResult result) {
    return static_cast<int>(result);
}

inline constexpr int PLUGIN_OK = PluginCode(PluginResult::Ok);
inline constexpr int PLUGIN_ERR_COMMAND = PluginCode(PluginResult::CommandFailed);
inline constexpr int PLUGIN_ERR_NO_CAMERA = PluginCode(PluginResult::NoCamera);
inline constexpr int PLUGIN_ERR_NOT_CONNECTED = PluginCode(PluginResult::NotConnected);
inline constexpr int PLUGIN_ERR_NOT_AVAILABLE = PluginCode(PluginResult::NotAvailable);
inline constexpr int PLUGIN_ERR_NO_BUFFER = PluginCode(PluginResult::NoBuffer);
inline constexpr int PLUGIN_ERR_NOT_IDLE = PluginCode(PluginResult::NotIdle);
inline constexpr int PLUGIN_ERR_READ_FAILED = PluginCode(PluginResult::ReadFailed);

// A cached value never set, and the answer of a getter whose control the camera lacks.
inline constexpr int VALUE_NOT_AVAILABLE = PluginCode(PluginResult::ValueNotAvailable);
// The same sentinel as the 64-bit cache fields hold it (positive there).
inline constexpr long VALUE_NOT_AVAILABLE_LONG = 0xDEADBEEFL;
