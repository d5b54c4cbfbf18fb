// The registry of attached cameras: one camera object per slot, the slot index is
// the camera identifier, kept for as long as re-enumerations find the camera's path.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "VRSCamera.h"
#include "VRSProductTable.h"

class VRSCamerasManager {
  public:
    // Makes the camera object for a listed camera; null when no class drives it.
    using Factory = std::function<std::unique_ptr<VRSCamera>(int index, int productID)>;

    static std::shared_ptr<VRSCamerasManager> GetInstance();
    static void DestroyInstance(VRSCamerasManager* registry);

    int GetVRSCamerasCount();
    VRSCamera* GetVRSCamera(int id);
    bool isIDUseable(int id);
    int GetConnectedCamerasCount() const { return connectedCamerasCount; }
    int GetMaxCapactiy() const { return maxCapacity; }
    int FindCameraID(int position);
    int FindCameraIndex(int id);
    bool IsCameraCreated(const char* path, int* slot);
    bool IsCameraRemoved(VRSCamera* camera);
    void CameraLock(int id);
    void CameraUnLock(int id);
    VRSCamera* CreateVRSCamera(int index, int productID);

    // The slot's camera, kept alive for as long as the caller holds it, so that a
    // call without the slot lock never uses an object a re-enumeration destroys.
    std::shared_ptr<VRSCamera> AcquireCamera(int id);
    // The slot lock for any identifier 0..15, camera or not; null outside.
    std::mutex* SlotLock(int id);

    // Replaces the product-ID factory (tests install camera classes of their own).
    void SetFactory(Factory factory);

    static std::shared_ptr<VRSCamerasManager> g_pSingleton;

  private:
    VRSCamerasManager();
    ~VRSCamerasManager();

    bool PathListed(const char* path);
    void InstallCamera(int slot, std::shared_ptr<VRSCamera> camera);

    const int maxCapacity = vrs::kMaxCameras;
    std::shared_ptr<VRSCamera> cameras[vrs::kMaxCameras];
    std::mutex cameraLocks[vrs::kMaxCameras];
    std::atomic<int> connectedCamerasCount{0};
    std::mutex registryLock;
    std::mutex slotsMutex;  // guards the pointers in `cameras`; innermost, held briefly
    Factory factory;
};
