// `vrs cool CAMERA --target T [--wait]`: turns the cooler on at a set point and
// prints the sensor temperature and the cooler power as the regulation goes. The
// regulation lasts while the camera is open, so the command runs until Ctrl-C, or
// with --wait until the temperature has held within 0.5 C of the target; it then
// reports the time it took to settle and the overshoot.
#pragma once

#include "CoolOptions.h"
#include "Status.h"

namespace vrs::cli {

class CoolCommand {
  public:
    static Status run(const CoolOptions& options);
};

}  // namespace vrs::cli
