// Typed access to one open camera's configuration controls through the public calls.
// Every setter returns the SDK's result; every getter is empty when the camera does
// not offer the control or the read failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VRSApi.h"

namespace vrs::indi {

class CameraControls {
  public:
    explicit CameraControls(int cameraId) : id_(cameraId) {}
    // The camera came back under another identifier, or left (-1: every call fails).
    void setCamera(int cameraId) { id_ = cameraId; }

    bool has(_VRSConfig control) const;
    std::optional<_VRSConfigAttributes> attributes(_VRSConfig control) const;

    _VRSErrorCode setInt(_VRSConfig control, int64_t value) const;
    _VRSErrorCode setDouble(_VRSConfig control, double value) const;
    _VRSErrorCode setBool(_VRSConfig control, bool value) const;

    std::optional<int64_t> getInt(_VRSConfig control) const;
    std::optional<double> getDouble(_VRSConfig control) const;
    std::optional<bool> getBool(_VRSConfig control) const;

    // "CALL: the SDK's text for the result" for the driver's log.
    static std::string describe(const char* call, _VRSErrorCode rc);

  private:
    int id_;
};

}  // namespace vrs::indi
