// Runs vrs under vrs-virtual with one camera of the given model, without noise (and
// with the camera options given), and gives vrs's exit status.
#pragma once

#include <string>
#include <vector>

#include "CommandProcess.h"

namespace vrs::cli::test {

inline int runOnVirtualCamera(const std::string& model, const std::vector<std::string>& args,
                              const std::vector<std::string>& cameraOptions = {}) {
    std::vector<std::string> options = {"--no-noise", "--camera", model};
    options.insert(options.end(), cameraOptions.begin(), cameraOptions.end());
    std::vector<std::string> command = {VRS_BIN};
    command.insert(command.end(), args.begin(), args.end());
    return runCommand(onVirtualBus(options, command), "/dev/null").exitCode;
}

}  // namespace vrs::cli::test
