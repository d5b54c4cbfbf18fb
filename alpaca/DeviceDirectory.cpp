/*
 * Keeps the list of known cameras in step with the bus and looks them up by number. refresh()
 * matches an enumeration to the list by serial number: a match is rebound, a camera not found is
 * marked gone, a new one is appended. The lookups share the list with it under one mutex, and all
 * but all() pass over devices that are not present.
 */
#include "DeviceDirectory.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace vrs::alpaca {

namespace {
std::string serialOf(const _VRSCameraProperties& p) {
    // strnlen stops at the field's size, so a serial that fills it needs no terminator.
    return std::string(p.serialNumber, strnlen(p.serialNumber, sizeof p.serialNumber));
}
}  // namespace

std::vector<_VRSCameraProperties> DeviceDirectory::enumerateBus() {
    const int count = VRSGetCameraCount();
    std::vector<_VRSCameraProperties> found;
    for (int i = 0; i < count; ++i) {
        _VRSCameraProperties p{};
        if (VRSGetCameraProperties(i, &p) == VRS_OK) found.push_back(p);
    }
    return found;
}

void DeviceDirectory::refresh() {
    // Enumerating takes the registry's lock; ours is taken after it, never around it.
    std::map<std::string, _VRSCameraProperties> found;  // sorted by serial
    const auto started = std::chrono::steady_clock::now();
    // emplace keeps the first of two cameras reporting the same serial.
    for (const auto& p : enumerate_()) found.emplace(serialOf(p), p);
    std::lock_guard lock(mutex_);
    refreshed_ = started;
    for (const auto& device : devices_) {
        const auto it = found.find(device->serial());
        if (it == found.end()) {
            device->markGone();
            continue;
        }
        device->rebind(it->second);
        found.erase(it);
    }
    // What is left is new, in serial order. Entries are never removed, so the list's size is the
    // next number: 2 after 0 and 1.
    for (const auto& [serial, p] : found)
        devices_.push_back(std::make_shared<CameraDevice>(int(devices_.size()), p));
}

void DeviceDirectory::refreshIfOlder(std::chrono::milliseconds age) {
    {
        // This lock must end before refresh(), which takes the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        if (refreshed_ && std::chrono::steady_clock::now() - *refreshed_ < age) return;
    }
    refresh();
}

std::vector<std::shared_ptr<CameraDevice>> DeviceDirectory::attached() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<CameraDevice>> out;
    for (const auto& d : devices_)
        if (d->present()) out.push_back(d);
    return out;
}

std::shared_ptr<CameraDevice> DeviceDirectory::find(uint32_t number) const {
    std::lock_guard lock(mutex_);
    if (number >= devices_.size() || !devices_[number]->present()) return nullptr;
    return devices_[number];
}

std::vector<std::shared_ptr<CameraDevice>> DeviceDirectory::all() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

}  // namespace vrs::alpaca
