/*
 * Owns a simulated bus with its cameras and points the camera registry at the factory a test
 * wants. Each camera's model holds a callback that unplugs it through the bus, so callbacks are
 * cleared before the bus or a replaced plug goes away. Teardown runs from callbacks to plugs,
 * registry objects, cameras and bus.
 */
#include "VirtualRig.h"

#include <cstdio>

#include "VRSApi.h"
#include "VRSCameraFactory.h"
#include "VRSCamerasManager.h"

namespace vrs::test {

VirtualRig::VirtualRig(bool withFactory) : bus_(std::make_unique<sim::VirtualBus>()) {
    auto registry = VRSCamerasManager::GetInstance();
    if (withFactory)
        registry->SetFactory([](int index, int pid) -> std::unique_ptr<VRSCamera> {
            return std::make_unique<ListedCamera>(index, uint16_t(pid));
        });
    else
        registry->SetFactory(&VRSCameraFactory::Create);
}

VirtualRig::~VirtualRig() {
    for (auto& c : cameras_) c->model->setUnplug({});  // no unplug fault may outlive the bus
    for (auto& c : cameras_)
        if (c->plug->plugged()) bus_->unplug(*c->plug);
    // Every libusb context must be gone before the bus: an empty listing drops all objects.
    VRSGetCameraCount();
    cameras_.clear();
    bus_.reset();
}

RigCamera& VirtualRig::plug(sim::CameraOptions options, sim::PlugPoint where) {
    auto rc = std::make_unique<RigCamera>();
    rc->model = std::make_shared<sim::VirtualCamera>(std::move(options));
    rc->plug = bus_->plug(rc->model, std::move(where));
    // The unplug fault takes the camera off this bus.
    rc->model->setUnplug([this, p = rc->plug.get()] { bus_->unplug(*p); });
    // Each entry is allocated separately, so the reference returned stays valid when the vector
    // grows.
    cameras_.push_back(std::move(rc));
    return *cameras_.back();
}

void VirtualRig::unplug(RigCamera& camera) {
    bus_->unplug(*camera.plug);
}

void VirtualRig::replug(RigCamera& camera) {
    // The old callback holds a raw pointer to the plug replaced below, so it goes first.
    camera.model->setUnplug({});
    if (camera.plug->plugged()) bus_->unplug(*camera.plug);
    camera.model = camera.model->powerCycled();
    camera.plug = bus_->plug(camera.model);
    camera.model->setUnplug([this, p = camera.plug.get()] { bus_->unplug(*p); });
}

std::string serialFor(uint16_t pid, int n) {
    char s[21];
    // Pid 0x5854 with n 7 gives T5854000007.
    std::snprintf(s, sizeof s, "T%04X%06d", pid, n);
    return s;
}

}  // namespace vrs::test
