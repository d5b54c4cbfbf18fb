#include "VRSCamera.h"

#include <cstring>

#include "VRSModelTable.h"

VRSCamera::VRSCamera() = default;

VRSCamera::~VRSCamera() {
    CloseCamera();
}

bool VRSCamera::OpenCamera(int index) {
    deviceIndex = index;
    return OpenCamera();
}

bool VRSCamera::OpenCamera() {
    if (isOpened) return true;
    if (deviceIndex < 0 || vendorID == 0 || productID == 0) return false;
    if (!OpenDevice(deviceIndex)) {
        isOpened = 0;
        return false;
    }
    unsigned pid = 0, vid = 0;
    GetPidVid(&pid, &vid);
    if (vid != vendorID || pid != productID) {
        CloseDevice();  // the list position now holds another camera
        return false;
    }
    isOpened = 1;
    return true;
}

// Initialisation needs the sensor driver; until a class drives the sensor there is
// nothing to bring up.
bool VRSCamera::InitCamera() {
    return false;
}

void VRSCamera::CloseCamera() {
    if (!isOpened) return;
    CloseDevice();
    isOpened = 0;
}

void VRSCamera::ReadListedIdentity() {
    if (deviceIndex < 0 || deviceIndex >= kMaxConnectedCameras) return;
    const std::string& path = ConnectedCamerasPathArray[deviceIndex];
    std::strncpy(usbPath, path.c_str(), sizeof usbPath - 1);
    const std::string_view name = vrs::modelNameOf(productID);
    std::memcpy(modelName, name.data(), std::min(name.size(), sizeof modelName - 1));
    if (!OpenDevice(deviceIndex)) return;
    std::memset(serialNumber, 0, sizeof serialNumber);
    Fx3SnGet(serialNumber);
    serialNumber[sizeof serialNumber - 1] = 0;
    uint8_t idLength = sizeof userCustomID;
    std::memset(userCustomID, 0, sizeof userCustomID);
    FlashCamIdRead(userCustomID, idLength);  // copies only a valid record
    isUSB3 = GetUsbSpeed() ? 1 : 0;
    Fx3FwVerGet(&fwVersion);
    FpgaFwVerGet(&fpgaSubVersion, &fpgaBuild, &fpgaVersion);
    CloseDevice();
}
