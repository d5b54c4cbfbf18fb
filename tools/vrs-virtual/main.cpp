// vrs-virtual: runs a command with virtual cameras on a virtual USB bus.
#include <cstdio>
#include <memory>
#include <vector>

#include "ChildProcess.h"
#include "LauncherOptions.h"
#include "VRSModelTable.h"
#include "VirtualBus.h"
#include "VirtualCamera.h"

int main(int argc, char** argv) {
    std::string error;
    const auto options = vrs::tools::parseLauncherOptions(argc, argv, error);
    if (!options) {
        fprintf(stderr, "vrs-virtual: %s\n\n%s", error.c_str(), vrs::tools::kUsage);
        return 2;
    }
    if (options->help) {
        fputs(vrs::tools::kUsage, stdout);
        return 0;
    }
    // umockdev's uevent sender needs the mocked /sys in this process too.
    vrs::sim::ensurePreloaded(argc, argv);

    vrs::sim::VirtualBus bus;  // sets UMOCKDEV_DIR, which the command inherits
    std::vector<std::shared_ptr<vrs::sim::PluggedDevice>> plugged;
    for (const auto& camera : options->cameras) {
        auto p = bus.plug(std::make_shared<vrs::sim::VirtualCamera>(camera));
        if (!p) {
            fprintf(stderr, "vrs-virtual: no room on the bus for camera 0x%04x\n", camera.productId);
            return 1;
        }
        if (options->verbose) {
            const auto name = vrs::modelNameOf(camera.productId);
            fprintf(stderr, "vrs-virtual: %.*s (0x%04x) serial %s at %s, %s\n", static_cast<int>(name.size()),
                    name.data(), camera.productId, camera.serial.c_str(), p->sysPath().c_str(),
                    p->devNode().c_str());
        }
        plugged.push_back(std::move(p));
    }

    vrs::tools::ChildProcess child(options->command);
    if (!child.started()) {
        perror("vrs-virtual: fork");
        return 1;
    }
    bus.setClientPid(child.pid());  // payload goes straight into its memory
    return child.wait();            // the bus outlives every libusb handle of the command
}
