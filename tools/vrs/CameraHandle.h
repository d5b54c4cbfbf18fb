// An open, initialised camera for the length of a command. Whatever happens, the
// camera is closed on the way out, with any running capture stopped first.
#pragma once

#include "Status.h"

namespace vrs::cli {

class CameraHandle {
  public:
    explicit CameraHandle(int cameraId) : id_(cameraId) {}
    ~CameraHandle();
    CameraHandle(const CameraHandle&) = delete;
    CameraHandle& operator=(const CameraHandle&) = delete;

    // VRSOpenCamera, then VRSInitCamera.
    Status open();
    int id() const { return id_; }

  private:
    int id_;
    bool touched_ = false;
};

}  // namespace vrs::cli
