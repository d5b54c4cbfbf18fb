/*
 * Ties the SDK's open camera to an object's lifetime: open() marks the handle as touched before
 * its first SDK call, and the destructor then stops and closes what was reached. A handle on which
 * open() was never called sends the camera nothing.
 */
#include "CameraHandle.h"

#include <cstring>

namespace vrs::cli {

CameraHandle::CameraHandle(const _VRSCameraProperties& props)
    : id_(props.cameraID),
      name_(std::to_string(props.cameraID) + " (" +
            std::string(props.modelName, strnlen(props.modelName, sizeof props.modelName)) + ")") {}

const char* CameraHandle::noAccessReason() {
    return "another program has it open, or no udev rule lets this user in "
           "(60-varenstar.rules gives it to the seated user)";
}

Status CameraHandle::open() {
    // Closed even when opening fails half way.
    touched_ = true;
    if (const _VRSErrorCode rc = VRSOpenCamera(id_); rc != VRS_OK) {
        if (rc == VRS_ERROR_ACCESS_DENIED)
            return Status::failure("no access to camera " + name_ + ": " + noAccessReason());
        return Status::failure("cannot open camera " + name_ + ": " + VRSGetErrorString(rc));
    }
    if (const _VRSErrorCode rc = VRSInitCamera(id_); rc != VRS_OK)
        return Status::failure("cannot initialise camera " + name_ + ": " + VRSGetErrorString(rc));
    return Status::success();
}

CameraHandle::~CameraHandle() {
    if (!touched_) return;
    _VRSCameraState state = VRS_STATE_CLOSED;
    // A failed state query skips the stop, but the close still follows. Results are dropped here,
    // since a destructor has no Status to return.
    if (VRSGetCameraState(id_, &state) == VRS_OK && state == VRS_STATE_EXPOSING) VRSStopExposure(id_);
    VRSCloseCamera(id_);
}

}  // namespace vrs::cli
