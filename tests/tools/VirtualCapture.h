// Runs vrs under vrs-virtual with one camera of the given model, without noise (and
// with the camera options given), and gives vrs's exit status.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vrs::cli::test {

inline std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline int runOnVirtualCamera(const std::string& model, const std::vector<std::string>& args,
                              const std::vector<std::string>& cameraOptions = {}) {
    std::string cmd = shellQuoted(VRS_VIRTUAL_BIN) + " --no-noise --camera " + model;
    for (const auto& o : cameraOptions) cmd.append(" ").append(shellQuoted(o));
    cmd += " -- " + shellQuoted(VRS_BIN);
    for (const auto& a : args) cmd.append(" ").append(shellQuoted(a));
    cmd += " >/dev/null 2>&1 </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vrs::cli::test
