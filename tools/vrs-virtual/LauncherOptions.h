// The command line of vrs-virtual: the cameras to attach and the command to run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ReplugSchedule.h"
#include "VirtualCamera.h"

namespace vrs::tools {

struct LauncherOptions {
    std::vector<sim::CameraOptions> cameras;
    std::vector<std::string> command;
    bool help = false;
    bool listModels = false;
    std::vector<size_t> denied;  // positions in `cameras` whose node refuses to open
    // Per position in `cameras`: when it leaves the bus and comes back (--replug).
    std::vector<std::vector<sim::ReplugStep>> replugs;
    bool verbose = false;
    // --trigger-every: a pulse on every camera's trigger input this often; unset: no
    // trigger source, a triggered exposure begins as it is released.
    std::optional<double> triggerEverySeconds;
};

// nullopt with `error` set when the arguments are wrong.
std::optional<LauncherOptions> parseLauncherOptions(int argc, char** argv, std::string& error);

// A model name of the model table (case-insensitive; the first row of a name wins)
// or a product ID of the table ("0x5854", or decimal).
std::optional<uint16_t> productIdOf(const std::string& model);

// "0x4620  Brel-C\n" and so on, one line per model of the model table.
std::string modelList();

// Deterministic: "VS" + the product ID in hex + the camera's 1-based position.
std::string defaultSerial(uint16_t productId, unsigned position);

extern const char* const kUsage;

}  // namespace vrs::tools
