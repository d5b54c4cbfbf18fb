#include "Status.h"

#include <cstdio>

namespace vrs::cli {

Status Status::sdk(const char* call, _VRSErrorCode code) {
    return Status(std::string(call) + ": " + VRSGetErrorString(code), kSdkFailure);
}

Status Status::failure(std::string message, int exitCode) {
    return Status(std::move(message), exitCode);
}

int Status::report() const {
    if (!ok()) std::fprintf(stderr, "vrs: %s\n", message_.c_str());
    return exitCode_;
}

}  // namespace vrs::cli
