// `vrs list`: the summary line, then one line per attached camera.
#pragma once

#include "Status.h"

namespace vrs::cli {

class ListCommand {
  public:
    static Status run();
};

}  // namespace vrs::cli
