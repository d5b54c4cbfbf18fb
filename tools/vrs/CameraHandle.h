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

    // Whether the camera has left the bus (every call that needs it then fails).
    bool gone() const;
    // "camera VS4555000001 left the bus", for a command that ends on it.
    Status leftTheBus() const;
    // `st` unless the camera has left the bus: then why the command really ends.
    Status unlessGone(Status st) const;

    // Why a camera refuses to open with VRS_ERROR_ACCESS_DENIED.
    static const char* noAccessReason();

  private:
    int id_;
    std::string name_;    // "0 (Merrow 455M PRO)", for messages
    std::string serial_;
    bool touched_ = false;
};

}  // namespace vrs::cli
