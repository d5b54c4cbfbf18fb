#include "CameraHandle.h"

namespace vrs::cli {

Status CameraHandle::open() {
    // Closed even when opening fails half way.
    touched_ = true;
    if (const _VRSErrorCode rc = VRSOpenCamera(id_); rc != VRS_OK) return Status::sdk("VRSOpenCamera", rc);
    if (const _VRSErrorCode rc = VRSInitCamera(id_); rc != VRS_OK) return Status::sdk("VRSInitCamera", rc);
    return Status::success();
}

CameraHandle::~CameraHandle() {
    if (!touched_) return;
    _VRSCameraState state = VRS_STATE_CLOSED;
    if (VRSGetCameraState(id_, &state) == VRS_OK && state == VRS_STATE_EXPOSING) VRSStopExposure(id_);
    VRSCloseCamera(id_);
}

}  // namespace vrs::cli
