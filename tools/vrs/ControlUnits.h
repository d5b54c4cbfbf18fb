// The unit each control's values are in, as `vrs info` shows it beside them.
#pragma once

#include "VRSApi.h"

namespace vrs::cli {

class ControlUnits {
  public:
    // "us", "0.1 dB", "C", ...; null for a switch or a plain count.
    static const char* of(_VRSConfig control);
};

}  // namespace vrs::cli
