// The command line of vrs-virtual: the cameras to attach and the command to run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VirtualCamera.h"

namespace vrs::tools {

struct LauncherOptions {
    std::vector<sim::CameraOptions> cameras;
    std::vector<std::string> command;
    bool help = false;
    bool verbose = false;
};

// nullopt with `error` set when the arguments are wrong.
std::optional<LauncherOptions> parseLauncherOptions(int argc, char** argv, std::string& error);

// A model name of the model table (case-insensitive; the first row of a name wins)
// or a product ID ("0x5854", or decimal).
std::optional<uint16_t> productIdOf(const std::string& model);

// Deterministic: "VS" + the product ID in hex + the camera's 1-based position.
std::string defaultSerial(uint16_t productId, unsigned position);

extern const char* const kUsage;

}  // namespace vrs::tools
