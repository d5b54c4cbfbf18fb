// The two frames of a per-camera public call. Null-pointer checks come before
// either frame; the body runs only on a camera that passed the frame's checks.
// A call that fails says so once in the log, under api, named by the public call
// the frame runs in (the default argument takes its caller's name).
#pragma once

#include <exception>
#include <mutex>
#include <new>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VRSLog.h"

namespace vrs {

inline constexpr int kMaxCameraID = 15;

// While it lives, the failures of this thread's public call are named by the call
// and what it was about, as "VRSSetConfig(Gain)".
class CallName {
  public:
    CallName(const char* call, const char* subject) : call(call), subject(subject), outer_(current_) {
        current_ = this;
    }
    ~CallName() { current_ = outer_; }
    CallName(const CallName&) = delete;
    CallName& operator=(const CallName&) = delete;

    static const CallName* Current() { return current_; }

    const char* const call;
    const char* const subject;

  private:
    const CallName* outer_;
    // Initial-exec, as the log's per-thread serial (VRSLog.cpp says why).
    static inline thread_local const CallName* current_ __attribute__((tls_model("initial-exec"))) = nullptr;
};

// Logs a failed result of the public call `call`; returns the result.
inline _VRSErrorCode Reported(const char* call, _VRSErrorCode rc) {
    if (rc == VRS_OK || !VRSLog::Instance().Enabled(VRSLogLevel::Info, VRSLogCategory::Api)) return rc;
    if (const CallName* named = CallName::Current())
        VRS_LOG(Info, Api, "%s(%s) failed: %s (%d)", named->call, named->subject, VRSGetErrorString(rc),
                int(rc));
    else
        VRS_LOG(Info, Api, "%s failed: %s (%d)", call, VRSGetErrorString(rc), int(rc));
    return rc;
}

// A public call refused before it reaches a camera: a null pointer, an index outside.
inline _VRSErrorCode Refused(_VRSErrorCode rc, const char* call = __builtin_FUNCTION()) {
    return Reported(call, rc);
}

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
// Lines written while the body runs name the camera's serial number.
template <typename Body>
_VRSErrorCode RunOnCamera(const std::shared_ptr<VRSCamera>& cam, bool needsOpen, Body&& body,
                          const char* call = __builtin_FUNCTION()) {
    if (!cam) return Reported(call, VRS_ERROR_INVALID_ID);
    const VRSLogCamera logged(cam->serialNumber);
    if (needsOpen && !cam->isOpened) return Reported(call, VRS_ERROR_NOT_OPENED);
    if (needsOpen && cam->IsDeviceGone()) return Reported(call, VRS_ERROR_NOT_CONNECTED);
    const _VRSErrorCode rc = RunGuarded(*cam, body);
    if (needsOpen && cam->DeviceGoneSeen()) return Reported(call, VRS_ERROR_NOT_CONNECTED);
    return Reported(call, rc);
}

// Frame A: no lock; the camera is held alive for the length of the call.
template <typename Body>
_VRSErrorCode UnlockedCall(int cameraID, bool needsOpen, Body&& body,
                           const char* call = __builtin_FUNCTION()) {
    return RunOnCamera(VRSCamerasManager::GetInstance()->AcquireCamera(cameraID), needsOpen, body, call);
}

// Frame B: the slot lock is held for the whole call, camera or not.
template <typename Body>
_VRSErrorCode LockedCall(int cameraID, bool needsOpen, Body&& body, const char* call = __builtin_FUNCTION()) {
    if (cameraID < 0 || cameraID > kMaxCameraID) return Reported(call, VRS_ERROR_INVALID_ID);
    auto registry = VRSCamerasManager::GetInstance();
    std::lock_guard lock(*registry->SlotLock(cameraID));
    return UnlockedCall(cameraID, needsOpen, body, call);
}

}  // namespace vrs
