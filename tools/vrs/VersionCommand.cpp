#include "VersionCommand.h"

#include <cstdio>

namespace vrs::cli {

Status VersionCommand::run() {
    std::printf("SDK %s, API %d\n", VRSGetSDKVersion(), VRSGetAPIVersion());
    return Status::success();
}

}  // namespace vrs::cli
