// vrs-virtual: runs a command with virtual cameras on a virtual USB bus.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CameraSocket.h"
#include "ChildProcess.h"
#include "LauncherOptions.h"
#include "ProductModel.h"
#include "ReplugSchedule.h"
#include "TriggerSource.h"
#include "VirtualBus.h"

namespace {

// SIGUSR1 brings back the cameras that are away until released.
std::atomic<std::vector<std::unique_ptr<vrs::sim::ReplugSchedule>>*> releasable{nullptr};

void releaseAll(int) {
    if (auto* schedules = releasable.load())
        for (auto& s : *schedules) s->release();
}

// What the trigger source's pulses came to, camera by camera.
void reportTrigger(const vrs::sim::TriggerSource& source,
                   const std::vector<std::unique_ptr<vrs::sim::CameraSocket>>& sockets) {
    const auto tallies = source.tallies();
    fprintf(stderr, "vrs-virtual: trigger: %u pulse%s\n", source.pulses(), source.pulses() == 1 ? "" : "s");
    for (size_t i = 0; i < sockets.size(); ++i) {
        const auto& model = sockets[i]->camera()->model();
        const std::string serial = sockets[i]->camera()->identity().serial;
        if (!model.hasTriggerInput)
            fprintf(stderr, "vrs-virtual: trigger: camera %s (%.*s) has no trigger input\n", serial.c_str(),
                    static_cast<int>(model.name.size()), model.name.data());
        else
            fprintf(stderr, "vrs-virtual: trigger: camera %s began %u exposure%s; %u pulse%s found nothing armed\n",
                    serial.c_str(), tallies[i].began, tallies[i].began == 1 ? "" : "s", tallies[i].ignored,
                    tallies[i].ignored == 1 ? "" : "s");
    }
}

}  // namespace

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
    std::vector<std::unique_ptr<vrs::sim::CameraSocket>> sockets;
    for (const auto& camera : options->cameras) {
        auto socket = std::make_unique<vrs::sim::CameraSocket>(bus, camera);
        if (!socket->plugged()) {
            fprintf(stderr, "vrs-virtual: no room on the bus for camera 0x%04x\n", camera.productId);
            return 1;
        }
        if (options->verbose) {
            const auto name = vrs::sim::ProductModel::of(camera.productId).name;
            const auto device = socket->device();
            fprintf(stderr, "vrs-virtual: %.*s (0x%04x) serial %s at %s, %s\n", static_cast<int>(name.size()),
                    name.data(), camera.productId, camera.serial.c_str(), device->sysPath().c_str(),
                    device->devNode().c_str());
        }
        if (std::find(options->denied.begin(), options->denied.end(), sockets.size()) !=
            options->denied.end())
            socket->setAccess(false);
        sockets.push_back(std::move(socket));
    }

    // Before the child exists, which may signal at once; it gets the default back at exec.
    struct sigaction sa {};
    sa.sa_handler = releaseAll;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);

    vrs::tools::ChildProcess child(options->command);
    if (!child.started()) {
        perror("vrs-virtual: fork");
        return 1;
    }
    bus.setClientPid(child.pid());  // payload goes straight into its memory

    // Started once the child's pid is known: a camera plugged back in writes into its memory too.
    std::vector<std::unique_ptr<vrs::sim::ReplugSchedule>> schedules;
    for (size_t i = 0; i < sockets.size(); ++i)
        if (!options->replugs[i].empty())
            schedules.push_back(std::make_unique<vrs::sim::ReplugSchedule>(
                *sockets[i], options->replugs[i],
                [](const std::string& text) { fprintf(stderr, "vrs-virtual: %s\n", text.c_str()); }));
    releasable = &schedules;
    std::unique_ptr<vrs::sim::TriggerSource> trigger;
    if (options->triggerEverySeconds) {
        std::vector<vrs::sim::CameraSocket*> wired;
        for (auto& socket : sockets) wired.push_back(socket.get());
        trigger = std::make_unique<vrs::sim::TriggerSource>(
            std::move(wired), std::chrono::duration<double>(*options->triggerEverySeconds));
    }

    const int status = child.wait();  // the bus outlives every libusb handle of the command
    if (trigger) {
        trigger->stop();
        reportTrigger(*trigger, sockets);
    }
    signal(SIGUSR1, SIG_IGN);
    releasable = nullptr;
    schedules.clear();
    // No transfer is left to trip an unplug fault; none may reach the bus as it goes.
    sockets.clear();
    return status;
}
