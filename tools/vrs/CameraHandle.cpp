/*
 * Ties the SDK's open and close of one camera to an object's lifetime. The constructor only copies
 * the id and texts for messages; open() opens and initialises, and from then on the destructor
 * owes the camera a close. Failures pass through gone() and leftTheBus(), so an unplugged camera
 * is reported as such.
 */
#include "CameraHandle.h"

#include <cstring>

namespace vrs::cli {

// strnlen stops at the array's size, so a name or serial that fills its field without a terminator
// is not read past its end.
CameraHandle::CameraHandle(const _VRSCameraProperties& props)
    : id_(props.cameraID),
      name_(std::to_string(props.cameraID) + " (" +
            std::string(props.modelName, strnlen(props.modelName, sizeof props.modelName)) + ")"),
      serial_(props.serialNumber, strnlen(props.serialNumber, sizeof props.serialNumber)) {}

bool CameraHandle::gone() const {
    _VRSCameraState state = VRS_STATE_CLOSED;
    const _VRSErrorCode rc = VRSGetCameraState(id_, &state);
    return rc == VRS_ERROR_NOT_CONNECTED || rc == VRS_ERROR_INVALID_ID;
}

Status CameraHandle::leftTheBus() const {
    return Status::failure("camera " + (serial_.empty() ? name_ : serial_) + " left the bus");
}

Status CameraHandle::unlessGone(Status st) const {
    // Successes and exit codes from kInterrupted up pass unchanged and without asking the SDK;
    // only an ordinary failure is replaced.
    if (st.ok() || st.exitCode() >= Status::kInterrupted || !gone()) return st;
    return leftTheBus();
}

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
        if (rc == VRS_ERROR_NOT_CONNECTED) return leftTheBus();
        return Status::failure("cannot open camera " + name_ + ": " + VRSGetErrorString(rc));
    }
    if (const _VRSErrorCode rc = VRSInitCamera(id_); rc != VRS_OK)
        return rc == VRS_ERROR_NOT_CONNECTED ? leftTheBus() : Status::failure("cannot initialise camera " + name_ + ": " + VRSGetErrorString(rc));
    return Status::success();
}

CameraHandle::~CameraHandle() {
    if (!touched_) return;
    _VRSCameraState state = VRS_STATE_CLOSED;
    if (VRSGetCameraState(id_, &state) == VRS_OK && state == VRS_STATE_EXPOSING) VRSStopExposure(id_);
    VRSCloseCamera(id_);
}

}  // namespace vrs::cli
