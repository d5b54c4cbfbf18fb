#include "Status.h"

#include <cstdio>
#include <string>
#include <utility>

namespace vrs::cli {

namespace {

// What the user asked for when a call failed, in the user's words.
const char* purposeOf(const std::string& call) {
    static const std::pair<const char*, const char*> purposes[] = {
        {"VRSSetImageFormat", "the camera refused the format"},
        {"VRSSetImageBin", "the camera refused the bin"},
        {"VRSSetImageSize", "the camera refused the region's size"},
        {"VRSSetImageStartPos", "the camera refused the region's position"},
        {"VRSStartExposure", "cannot start the exposure"},
        {"VRSStopExposure", "cannot stop the exposure"},
        {"VRSImageReady", "cannot ask the camera for its frame"},
        {"VRSGetDroppedImagesCount", "cannot read the count of dropped frames"},
    };
    for (const auto& [name, purpose] : purposes)
        if (call == name) return purpose;
    return nullptr;
}

}  // namespace

Status Status::sdk(const char* call, _VRSErrorCode code) {
    const char* purpose = purposeOf(call);
    // A camera that left the bus answers "not connected", or, once the bus is
    // listed again, has no identifier any more.
    const char* cause = code == VRS_ERROR_INVALID_ID || code == VRS_ERROR_NOT_CONNECTED
                            ? "the camera left the bus"
                            : VRSGetErrorString(code);
    return Status(std::string(purpose ? purpose : call) + ": " + cause, kSdkFailure);
}

Status Status::failure(std::string message, int exitCode) {
    return Status(std::move(message), exitCode);
}

int Status::report() const {
    if (!ok() && !message_.empty()) std::fprintf(stderr, "vrs: %s\n", message_.c_str());
    return exitCode_;
}

}  // namespace vrs::cli
