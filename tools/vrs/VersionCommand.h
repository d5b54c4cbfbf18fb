// `vrs version`: the SDK and API versions.
#pragma once

#include "Status.h"

namespace vrs::cli {

class VersionCommand {
  public:
    static Status run();
};

}  // namespace vrs::cli
