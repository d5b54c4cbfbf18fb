#include "VRSCamerasManager.h"

#include <cstring>

#include "VRSCameraFactory.h"
#include "VRSLog.h"

std::shared_ptr<VRSCamerasManager> VRSCamerasManager::g_pSingleton(new VRSCamerasManager,
                                                                   &VRSCamerasManager::DestroyInstance);

VRSCamerasManager::VRSCamerasManager() : factory(&VRSCameraFactory::Create) {}

VRSCamerasManager::~VRSCamerasManager() {
    // Each camera is closed explicitly because another holder's shared pointer can outlive the
    // registry's.
    for (auto& camera : cameras) {
        if (!camera) continue;
        camera->CloseCamera();
        camera.reset();
    }
}

std::shared_ptr<VRSCamerasManager> VRSCamerasManager::GetInstance() {
    return g_pSingleton;
}

void VRSCamerasManager::DestroyInstance(VRSCamerasManager* registry) {
    delete registry;
}

// Shares the scan's lock, so a swap from another thread waits for a running scan; cameras already
// in slots stay as they are.
void VRSCamerasManager::SetFactory(Factory f) {
    std::lock_guard lock(registryLock);
    factory = std::move(f);
}

// The slot number is not checked here. When a slot is emptied, the caller should still hold the
// old camera, or its destructor would run under slotsMutex.
void VRSCamerasManager::InstallCamera(int slot, std::shared_ptr<VRSCamera> camera) {
    std::lock_guard slots(slotsMutex);
    cameras[slot] = std::move(camera);
}

int VRSCamerasManager::GetVRSCamerasCount() {
    std::lock_guard lock(registryLock);
    const int n = VRSUsb::GetCamerasCount();
    connectedCamerasCount = n;

    for (int slot = 0; slot < maxCapacity; ++slot) {
        std::shared_ptr<VRSCamera> camera = AcquireCamera(slot);
        if (!camera || !IsCameraRemoved(camera.get())) continue;
        std::lock_guard slotLock(cameraLocks[slot]);
        VRS_LOG(Info, Registry, "camera %d (%s%s%s) left the bus; its slot is free", slot, camera->modelName,
                camera->serialNumber[0] ? ", serial " : "", camera->serialNumber);
        camera->CloseCamera();
        InstallCamera(slot, nullptr);
        camera.reset();  // destroyed under the slot lock unless a caller still holds it
    }

    for (int i = 0; i < n; ++i) {
        std::string path;
        int index, pid;
        {
            std::lock_guard list(VRSUsb::ConnectedCamerasMutex);
            path = VRSUsb::ConnectedCamerasPathArray[i];
            index = VRSUsb::ConnectedCamerasIndexArray[i];
            pid = VRSUsb::ConnectedCamerasPIDArray[i];
        }
        if (IsCameraCreated(path.c_str(), nullptr)) continue;
        std::shared_ptr<VRSCamera> camera(CreateVRSCamera(index, pid));
        if (!camera) {
            VRS_LOG(Warning, Registry, "no camera class drives product 0x%04x at %s", unsigned(pid),
                    path.c_str());
            continue;
        }
        int slot = 0;
        while (slot < maxCapacity && isIDUseable(slot)) ++slot;
        if (slot == maxCapacity) {  // no free slot: the new object goes
            VRS_LOG(Warning, Registry, "no free slot for the camera at %s: %d cameras are in use",
                    path.c_str(), maxCapacity);
            continue;
        }
        std::lock_guard slotLock(cameraLocks[slot]);
        camera->SetCameraID(slot);
        VRS_LOG(Info, Registry, "camera %d: %s%s%s at %s", slot, camera->modelName,
                camera->serialNumber[0] ? ", serial " : "", camera->serialNumber, path.c_str());
        InstallCamera(slot, std::move(camera));
    }
    VRS_LOG(Debug, Registry, "%d camera%s on the bus", n, n == 1 ? "" : "s");
    return n;
}

std::shared_ptr<VRSCamera> VRSCamerasManager::AcquireCamera(int id) {
    if (id < 0 || id >= maxCapacity) return nullptr;
    std::lock_guard slots(slotsMutex);
    return cameras[id];
}

// The result carries no ownership: it lasts only while the slot or another holder keeps the
// camera, so code that may overlap a scan needs AcquireCamera.
VRSCamera* VRSCamerasManager::GetVRSCamera(int id) {
    return AcquireCamera(id).get();
}

bool VRSCamerasManager::isIDUseable(int id) {
    return AcquireCamera(id) != nullptr;
}

// Maps a listing position to a slot through the path; -1 means a position out of range or a camera
// with no slot.
int VRSCamerasManager::FindCameraID(int position) {
    if (position < 0 || position >= connectedCamerasCount) return -1;
    std::string path;
    {
        std::lock_guard list(VRSUsb::ConnectedCamerasMutex);
        path = VRSUsb::ConnectedCamerasPathArray[position];
    }
    int slot = -1;
    IsCameraCreated(path.c_str(), &slot);
    return slot;
}

int VRSCamerasManager::FindCameraIndex(int id) {
    std::shared_ptr<VRSCamera> camera = AcquireCamera(id);
    if (!camera) return -1;
    std::lock_guard list(VRSUsb::ConnectedCamerasMutex);
    for (int i = 0; i < connectedCamerasCount; ++i)
        if (VRSUsb::ConnectedCamerasPathArray[i] == camera->usbPath)
            return VRSUsb::ConnectedCamerasIndexArray[i];
    return -1;
}

bool VRSCamerasManager::IsCameraCreated(const char* path, int* slot) {
    if (slot) *slot = -1;
    if (!path) return false;
    for (int i = 0; i < maxCapacity; ++i) {
        std::shared_ptr<VRSCamera> camera = AcquireCamera(i);
        if (!camera || std::strcmp(camera->usbPath, path) != 0) continue;
        if (slot) *slot = i;
        return true;
    }
    return false;
}

bool VRSCamerasManager::IsCameraRemoved(VRSCamera* camera) {
    if (!camera) return true;
    // Its device left the bus even if the listing has not caught up: a camera
    // plugged in again is a new device with a new path.
    if (camera->DeviceGoneSeen()) return true;
    std::lock_guard list(VRSUsb::ConnectedCamerasMutex);
    for (int i = 0; i < connectedCamerasCount; ++i)
        if (VRSUsb::ConnectedCamerasPathArray[i] == camera->usbPath) return false;
    return true;
}

// These two exist for callers that pair them around a camera they know is present;
// the public calls lock a slot through SlotLock whether or not it holds a camera.
void VRSCamerasManager::CameraLock(int id) {
    if (isIDUseable(id)) cameraLocks[id].lock();
}

void VRSCamerasManager::CameraUnLock(int id) {
    if (isIDUseable(id)) cameraLocks[id].unlock();
}

// Unlike CameraLock, this depends on the range alone, so an empty slot can be locked too.
std::mutex* VRSCamerasManager::SlotLock(int id) {
    if (id < 0 || id >= maxCapacity) return nullptr;
    return &cameraLocks[id];
}

// Ownership passes to the caller through the raw pointer; the scan wraps it in a shared_ptr at
// once.
VRSCamera* VRSCamerasManager::CreateVRSCamera(int index, int productID) {
    return factory ? factory(index, productID).release() : nullptr;
}
