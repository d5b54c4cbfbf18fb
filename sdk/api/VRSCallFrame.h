// The two frames of a per-camera public call. Null-pointer checks come before
// either frame; the body runs only on a camera that passed the frame's checks.
#pragma once

#include <exception>
#include <mutex>
#include <new>

#include "VRSApi.h"
#include "VRSCamerasManager.h"

namespace vrs {

inline constexpr int kMaxCameraID = 15;

// Runs the body; a standard exception never reaches the C caller.
template <typename Body>
_VRSErrorCode RunGuarded(VRSCamera& cam, Body&& body) {
    try {
        return body(cam);
    } catch (const std::bad_alloc&) {
        return VRS_ERROR_ALLOC_FAILED;
    } catch (const std::exception&) {
        return VRS_ERROR_OPERATION_FAILED;
    }
}

// The body on a camera the caller holds. On an open camera whose device has left
// the bus nothing runs, and a body that meets the departure reports it too.
template <typename Body>
_VRSErrorCode RunOnCamera(const std::shared_ptr<VRSCamera>& cam, bool needsOpen, Body&& body) {
    if (!cam) return VRS_ERROR_INVALID_ID;
    if (needsOpen && !cam->isOpened) return VRS_ERROR_NOT_OPENED;
    if (needsOpen && cam->IsDeviceGone()) return VRS_ERROR_NOT_CONNECTED;
    const _VRSErrorCode rc = RunGuarded(*cam, body);
    if (needsOpen && cam->DeviceGoneSeen()) return VRS_ERROR_NOT_CONNECTED;
    return rc;
}

// Frame A: no lock; the camera is held alive for the length of the call.
template <typename Body>
_VRSErrorCode UnlockedCall(int cameraID, bool needsOpen, Body&& body) {
    return RunOnCamera(VRSCamerasManager::GetInstance()->AcquireCamera(cameraID), needsOpen, body);
}

// Frame B: the slot lock is held for the whole call, camera or not.
template <typename Body>
_VRSErrorCode LockedCall(int cameraID, bool needsOpen, Body&& body) {
    if (cameraID < 0 || cameraID > kMaxCameraID) return VRS_ERROR_INVALID_ID;
    auto registry = VRSCamerasManager::GetInstance();
    std::lock_guard lock(*registry->SlotLock(cameraID));
    return UnlockedCall(cameraID, needsOpen, body);
}

}  // namespace vrs
