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

// Frame A: no lock; the camera is held alive for the length of the call.
template <typename Body>
_VRSErrorCode UnlockedCall(int cameraID, bool needsOpen, Body&& body) {
    std::shared_ptr<VRSCamera> cam = VRSCamerasManager::GetInstance()->AcquireCamera(cameraID);
    if (!cam) return VRS_ERROR_INVALID_ID;
    if (needsOpen && !cam->isOpened) return VRS_ERROR_NOT_OPENED;
    return RunGuarded(*cam, body);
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
