// `vrs info CAMERA`: the camera's properties, every control with its range, default
// and current value, the sensor modes and the gain and offset presets; as a table,
// or as one JSON object for scripts.
#pragma once

#include <string>

#include "Status.h"

namespace vrs::cli {

class InfoCommand {
  public:
    static Status run(const std::string& camera, bool json);
};

}  // namespace vrs::cli
