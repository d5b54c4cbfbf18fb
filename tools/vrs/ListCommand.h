// `vrs list`: the summary line, then one line per attached camera; or, for
// scripts, one JSON object with the cameras' properties.
#pragma once

#include "Status.h"

namespace vrs::cli {

class ListCommand {
  public:
    static Status run(bool json);
};

}  // namespace vrs::cli
