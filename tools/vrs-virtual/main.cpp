// vrs-virtual: runs a command with virtual cameras on a virtual USB bus.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "ChildProcess.h"
#include "LauncherOptions.h"
#include "VirtualBus.h"
#include "VirtualCamera.h"

int main(int argc, char** argv) {
    std::string error;
    const auto options = vrs::tools::parseLauncherOptions(argc, argv, error);
    if (!options) {
        fprintf(stderr, "vrs-virtual: %s (vrs-virtual --help shows the options)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        fputs(vrs::tools::kUsage, stdout);
        return 0;
    }
    if (options->listModels) {
        fputs(vrs::tools::modelList().c_str(), stdout);
        return 0;
    }
    // umockdev's uevent sender needs the mocked /sys in this process too.
    vrs::sim::ensurePreloaded(argc, argv);

    vrs::sim::VirtualBus bus;  // sets UMOCKDEV_DIR, which the command inherits
    std::vector<std::shared_ptr<vrs::sim::PluggedDevice>> plugged;
    std::vector<std::shared_ptr<vrs::sim::VirtualCamera>> models;
    for (const auto& camera : options->cameras) {
        auto model = std::make_shared<vrs::sim::VirtualCamera>(camera);
        auto p = bus.plug(model);
        if (!p) {
            fprintf(stderr, "vrs-virtual: no room on the bus for camera 0x%04x\n", camera.productId);
            return 1;
        }
        if (options->verbose) {
            const auto name = vrs::sim::ProductModel::of(camera.productId).name;
            fprintf(stderr, "vrs-virtual: %.*s (0x%04x) serial %s at %s, %s\n", static_cast<int>(name.size()),
                    name.data(), camera.productId, camera.serial.c_str(), p->sysPath().c_str(),
                    p->devNode().c_str());
        }
        // The unplug fault: the bus keeps the device while it is plugged.
        model->setUnplug([&bus, device = p.get()] { bus.unplug(*device); });
        if (std::find(options->denied.begin(), options->denied.end(), plugged.size()) !=
            options->denied.end())
            bus.setAccess(*p, false);
        models.push_back(std::move(model));
        plugged.push_back(std::move(p));
    }

    vrs::tools::ChildProcess child(options->command);
    if (!child.started()) {
        perror("vrs-virtual: fork");
        return 1;
    }
    bus.setClientPid(child.pid());    // payload goes straight into its memory
    const int status = child.wait();  // the bus outlives every libusb handle of the command
    // No transfer is left to trip an unplug fault; none may reach the bus as it goes.
    for (const auto& model : models) model->setUnplug({});
    return status;
}
