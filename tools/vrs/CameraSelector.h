// Finds the camera a user named on the command line: an identifier 0..15, or a
// serial number. A number that is a listed identifier wins over the same text as a
// serial.
#pragma once

#include <optional>
#include <string>

#include "Status.h"
#include "VRSApi.h"

namespace vrs::cli {

class CameraSelector {
  public:
    // The identifier the text spells, if it spells one (plain decimal digits, 0..15).
    static std::optional<int> identifierOf(const std::string& text);

    // Enumerates the bus and fills the camera's properties.
    static Status resolve(const std::string& text, _VRSCameraProperties& props);
};

}  // namespace vrs::cli
