// `vrs version` (and `vrs --version`): the versions of vrs, the SDK and its API.
#pragma once

#include "Status.h"

namespace vrs::cli {

class VersionCommand {
  public:
    static Status run();
};

}  // namespace vrs::cli
