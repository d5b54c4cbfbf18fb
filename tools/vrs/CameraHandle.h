// An open, initialised camera for the length of a command. Whatever happens, the
// camera is closed on the way out, with any running capture stopped first.
#pragma once

#include <string>

#include "Status.h"

namespace vrs::cli {

class CameraHandle {
  public:
    explicit CameraHandle(const _VRSCameraProperties& props);
    ~CameraHandle();
    CameraHandle(const CameraHandle&) = delete;
    CameraHandle& operator=(const CameraHandle&) = delete;

    // VRSOpenCamera, then VRSInitCamera; a failure names the camera and the cause.
    Status open();
    int id() const { return id_; }

    // Why a camera refuses to open with VRS_ERROR_ACCESS_DENIED.
    static const char* noAccessReason();

  private:
    int id_;
    std::string name_;  // "0 (Merrow 455M PRO)", for messages
    bool touched_ = false;
};

}  // namespace vrs::cli
