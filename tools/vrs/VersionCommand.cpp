/*
 * Prints the version text to stdout and returns success.
 */
#include "VersionCommand.h"

#include <cstdio>

#include "CommandLine.h"

namespace vrs::cli {

Status VersionCommand::run() {
    std::printf("%s\n", CommandLine::versionText().c_str());
    return Status::success();
}

}  // namespace vrs::cli
