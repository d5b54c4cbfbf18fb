// Runs vrs under vrs-virtual with one camera of the given model, without noise, and
// gives vrs's exit status.
#pragma once

#include <string>
#include <vector>

#include "CommandProcess.h"

namespace vrs::cli::test {

inline int runOnVirtualCamera(const std::string& model, const std::vector<std::string>& args) {
    std::vector<std::string> command = {VRS_BIN};
    command.insert(command.end(), args.begin(), args.end());
    return runCommand(onVirtualBus({"--no-noise", "--camera", model}, command), "/dev/null").exitCode;
}

}  // namespace vrs::cli::test
