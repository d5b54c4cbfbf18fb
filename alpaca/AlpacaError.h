// The error numbers a client sees in ErrorNumber, and the outcome of one member.
#pragma once

#include <cstdint>
#include <string>

#include "VRSApi.h"

namespace vrs::alpaca {

enum class AlpacaError : int32_t {
    Ok = 0,
    NotImplemented = 0x400,
    InvalidValue = 0x401,
    ValueNotSet = 0x402,
    NotConnected = 0x407,
    InvalidOperation = 0x40B,
    ActionNotImplemented = 0x40C,
    // Failures of the camera: this base plus the SDK's result code.
    DriverBase = 0x500,
};

// What a member did: success, or an error number with its message. A driver error
// carries the SDK's own text, so a client log shows what the camera said.
struct Outcome {
    AlpacaError error = AlpacaError::Ok;
    int32_t number = 0;
    std::string message;

    bool ok() const { return number == 0; }
    static Outcome success() { return {}; }
    static Outcome failure(AlpacaError e, std::string text) {
        return {e, static_cast<int32_t>(e), std::move(text)};
    }
    static Outcome driver(_VRSErrorCode rc, const std::string& call) {
        return {AlpacaError::DriverBase,
                static_cast<int32_t>(AlpacaError::DriverBase) + static_cast<int32_t>(rc),
                call + ": " + VRSGetErrorString(rc)};
    }
};

}  // namespace vrs::alpaca
