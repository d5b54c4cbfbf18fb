// A camera's sensor readout modes by name ("Normal", "HDR", ...), as --mode takes
// them, and the flip the camera applies, as the FITS header names both.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Status.h"

namespace vrs::cli {

class SensorModes {
  public:
    // The names in the camera's order; empty for a camera without modes.
    static std::vector<std::string> names(int cameraId);
    // The index of `name` among `names`, in any case; nullopt when absent.
    static std::optional<int> find(const std::vector<std::string>& names, const std::string& name);
    // Selects the mode called `name`, or refuses with the modes the camera has.
    static Status select(int cameraId, const std::string& camera, const std::string& name);
    // The name of the mode the camera runs; nullopt for a camera without modes.
    static std::optional<std::string> current(int cameraId);
    // NONE, HORIZONTAL, VERTICAL or BOTH; nullopt when the camera cannot say.
    static std::optional<std::string> flip(int cameraId);
};

}  // namespace vrs::cli
