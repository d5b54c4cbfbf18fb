// The outcome of a command step: success, or one line for stderr and the exit code.
#pragma once

#include <string>

#include "VRSApi.h"

namespace vrs::cli {

class Status {
  public:
    static constexpr int kSdkFailure = 1;
    static constexpr int kUsage = 2;
    static constexpr int kInterrupted = 130;

    static Status success() { return Status(); }
    // "the camera refused the bin: operation failed"; calls without a plainer
    // name keep theirs: "VRSGetConfig(VRS_GAIN): operation failed".
    static Status sdk(const char* call, _VRSErrorCode code);
    static Status failure(std::string message, int exitCode = kSdkFailure);

    bool ok() const { return exitCode_ == 0; }
    int exitCode() const { return exitCode_; }
    const std::string& message() const { return message_; }

    // Writes "vrs: MESSAGE" to stderr when failed with a message; returns the exit code.
    int report() const;

  private:
    Status() = default;
    Status(std::string message, int exitCode) : message_(std::move(message)), exitCode_(exitCode) {}

    std::string message_;
    int exitCode_ = 0;
};

}  // namespace vrs::cli
