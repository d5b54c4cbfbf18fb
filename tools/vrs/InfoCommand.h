// `vrs info CAMERA`: the camera's properties, every control with its range, default
// and current value, the sensor modes and the gain and offset presets.
#pragma once

#include <string>

#include "Status.h"

namespace vrs::cli {

class InfoCommand {
  public:
    static Status run(const std::string& camera);
};

}  // namespace vrs::cli
