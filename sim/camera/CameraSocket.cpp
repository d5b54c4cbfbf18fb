#include "CameraSocket.h"

#include <utility>

namespace vrs::sim {

CameraSocket::CameraSocket(VirtualBus& bus, CameraOptions options, PlugPoint where)
    : bus_(bus), where_(std::move(where)), camera_(std::make_shared<VirtualCamera>(std::move(options))) {
    std::lock_guard lock(mutex_);
    plugLocked();
}

CameraSocket::~CameraSocket() {
    // The unplug fault calls back into this socket from a thread of the camera's:
    // ended (and waited for) before anything goes.
    camera()->setUnplug({});
    unplug();
}

bool CameraSocket::plugLocked() {
    auto device = bus_.plug(camera_, where_);
    if (!device) return false;
    device_ = std::move(device);
    ++plugs_;
    if (!access_) bus_.setAccess(*device_, false);
    // The unplug fault takes the camera off the bus through here, so that it can come back.
    // A camera gone before cannot take its successor with it.
    camera_->setUnplug([this, camera = camera_.get()] {
        std::lock_guard lock(mutex_);
        if (camera_.get() == camera) unplugLocked();
    });
    return true;
}

void CameraSocket::unplug() {
    std::lock_guard lock(mutex_);
    unplugLocked();
}

void CameraSocket::unplugLocked() {
    if (!device_) return;
    bus_.unplug(*device_);
    device_.reset();
}

bool CameraSocket::plug() {
    std::shared_ptr<VirtualCamera> previous;
    bool ok = false;
    {
        std::lock_guard lock(mutex_);
        if (device_) return true;
        previous = camera_;
        camera_ = previous->powerCycled();
        ok = plugLocked();
    }
    // Outside the lock: its unplug fault may be waiting for it.
    previous->setUnplug({});
    return ok;
}

bool CameraSocket::plugged() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
}

std::shared_ptr<VirtualCamera> CameraSocket::camera() const {
    std::lock_guard lock(mutex_);
    return camera_;
}

std::shared_ptr<PluggedDevice> CameraSocket::device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

unsigned CameraSocket::plugs() const {
    std::lock_guard lock(mutex_);
    return plugs_;
}

void CameraSocket::setAccess(bool allowed) {
    std::lock_guard lock(mutex_);
    access_ = allowed;
    if (device_) bus_.setAccess(*device_, allowed);
}

}  // namespace vrs::sim
