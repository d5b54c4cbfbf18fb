// The link: the device found again by its recorded path, opened, identified, reset
// and closed, and the one routine every vendor control request goes through.
#include "VRSUsb.h"

#include <libusb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "DeviceStrings.h"
#include "PrintLog.h"
#include "VRSDiscovery.h"
#include "VRSLog.h"
#include "VRSProductTable.h"

std::mutex VRSUsb::ConnectedCamerasMutex;
std::string VRSUsb::ConnectedCamerasPathArray[vrs::kMaxCameras];
int VRSUsb::ConnectedCamerasPIDArray[vrs::kMaxCameras];
int VRSUsb::ConnectedCamerasIndexArray[vrs::kMaxCameras];

namespace {

constexpr uint8_t kVendorIn = 0xC0;   // device-to-host, vendor, device
constexpr uint8_t kVendorOut = 0x40;  // host-to-device, vendor, device
constexpr unsigned kControlTimeoutMs = 500;

}  // namespace

VRSUsb::VRSUsb() {
    if (libusb_init(&usbContext) < 0) {
        usbContext = nullptr;
        PrintLog(VRSLogCategory::Usb, "libusb_init failed\n");
        return;
    }
    VRSLog::Instance().AttachLibusb(usbContext);
}

// The order matters: transfers are cancelled while the handle and context still exist, then the
// buffers go, and the context is closed last.
VRSUsb::~VRSUsb() {
    CloseDevice();
    UsbBulkBufDel();
    if (usbContext) libusb_exit(usbContext);
}

int VRSUsb::GetCamerasCount() {
    const int n = cyusb_list_vrs_cameras();
    if (n < 0) {
        PrintLog(VRSLogCategory::Usb, "%s", get_vrs_usb_error(n));
        return 0;
    }
    std::lock_guard list(ConnectedCamerasMutex);
    for (int i = 0; i < n; ++i) {
        const vrs_dev_info* rec = get_vrs_dev_info(i);
        ConnectedCamerasPathArray[i] = rec->path;
        ConnectedCamerasPIDArray[i] = rec->productID;
        ConnectedCamerasIndexArray[i] = i;
    }
    return n;
}

namespace {

// The device of `list` with our vendor ID, `pid` and the USB path `path`, or null.
libusb_device* FindListed(libusb_device** list, ssize_t n, int pid, const std::string& path) {
    libusb_device* match = nullptr;
    for (ssize_t i = 0; i < n && !match; ++i) {
        libusb_device_descriptor desc{};
        const int rc = libusb_get_device_descriptor(list[i], &desc);
        if (rc < 0) {
            PrintLog(VRSLogCategory::Usb, "libusb_get_device_descriptor failed, error: %s...\n",
                     libusb_error_name(rc));
            continue;
        }
        if (desc.idVendor != vrs::kVendorId || desc.idProduct != pid) continue;
        char* listed = make_path(list[i]);
        if (path == listed) match = list[i];
        std::free(listed);
    }
    return match;
}

}  // namespace

bool VRSUsb::OpenDevice(int index, UsbOpenMode mode) {
    VRSLock dev(devMutex);
    VRSLock cmd(cmdMutex);
    if (isDeviceOpen) return true;
    lastOpenResult = UsbOpenResult::NotFound;
    if (!usbContext || index < 0 || index >= vrs::kMaxCameras) return false;
    std::string wantedPath;
    int wantedPid;
    {
        std::lock_guard listLock(ConnectedCamerasMutex);
        wantedPath = ConnectedCamerasPathArray[index];
        wantedPid = ConnectedCamerasPIDArray[index];
    }

    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(usbContext, &list);
    if (n < 0) {
        PrintLog(VRSLogCategory::Usb, "Open Error: %s...\n", libusb_error_name(int(n)));
        return false;
    }
    libusb_device* const match = FindListed(list, n, wantedPid, wantedPath);
    if (!match) {
        deviceGone = true;  // the path names a device no longer on the bus
        PrintLog(VRSLogCategory::Usb, "Open Error: Not found the device...\n");
        libusb_free_device_list(list, 1);
        return false;
    }
    usbDevice = match;
    int rc = libusb_open(match, &usbHandle);
    const char* step = "open";
    if (rc == 0 && mode == UsbOpenMode::Claim) {
        // A camera another program holds refuses both: it must fail here, not at
        // its first transfer.
        step = "set configuration";
        rc = libusb_set_configuration(usbHandle, 1);
        if (rc == 0) {
            step = "claim interface";
            rc = libusb_claim_interface(usbHandle, 0);
        }
        if (rc != 0) libusb_close(usbHandle);
    }
    if (rc == 0) {
        isDeviceOpen = true;
        deviceGone = false;
        openLocation = uint16_t(libusb_get_bus_number(match) << 8 | libusb_get_device_address(match));
        lastOpenResult = UsbOpenResult::Opened;
        PrintLog(VRSLogCategory::Usb, "Camera Device Opened!\n");
    } else {
        usbHandle = nullptr;
        usbDevice = nullptr;
        lastOpenResult = rc == LIBUSB_ERROR_BUSY     ? UsbOpenResult::Busy
                         : rc == LIBUSB_ERROR_ACCESS ? UsbOpenResult::AccessDenied
                                                     : UsbOpenResult::Failed;
        if (lastOpenResult == UsbOpenResult::AccessDenied)
            VRS_LOG(Warning, Usb,
                    "%s: %s: no permission to open the camera; install the udev rule 60-varenstar.rules "
                    "(in /usr/lib/udev/rules.d or /etc/udev/rules.d) and plug the camera in again",
                    wantedPath.c_str(), step);
        else if (lastOpenResult == UsbOpenResult::Busy)
            VRS_LOG(Warning, Usb, "%s: %s: the camera is in use by another program", wantedPath.c_str(),
                    step);
        else
            VRS_LOG(Warning, Usb, "%s: %s failed: %s", wantedPath.c_str(), step, libusb_error_name(rc));
    }
    // The open handle keeps its device referenced.
    libusb_free_device_list(list, 1);
    return isDeviceOpen;
}

void VRSUsb::CloseDevice() {
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (isDeviceOpen) CancelSubmittedLocked();
    // A transfer keeps the handle it was filled with.
    for (UsbRcvBuf& slot : rcvBufs) slot.isFilled = false;
    VRSLock cmd(cmdMutex);
    if (isDeviceOpen && usbHandle) {
        libusb_release_interface(usbHandle, 0);
        libusb_close(usbHandle);
        usbHandle = nullptr;
        usbDevice = nullptr;
        PrintLog(VRSLogCategory::Usb, "Camera Device Closed!\n");
    }
    // With the handle closed no transfer writes anything any more.
    frameMemoryLost = false;
    isDeviceOpen = false;
    openLocation = 0;
}

// Asks for the firmware version as a probe and tries twice, so one failed request does not count
// as a lost camera. With the 500 ms control timeout a silent camera costs about a second.
bool VRSUsb::IsDeviceConnected() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint8_t ver;
        if (Fx3FwVerGet(&ver)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Works without devMutex, so it can answer while a frame is being received. A device list that
// cannot be read counts as not gone, and once set the flag stays until an open succeeds.
bool VRSUsb::IsDeviceGone() {
    if (deviceGone) return true;
    const uint16_t where = openLocation;
    if (where == 0 || !usbContext) return false;
    // The list follows the bus's hotplug events, read when it is made: a device
    // that left is missing from it before any request could fail.
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(usbContext, &list);
    if (n < 0) return false;
    bool present = false;
    for (ssize_t i = 0; i < n && !present; ++i)
        present = (libusb_get_bus_number(list[i]) << 8 | libusb_get_device_address(list[i])) == where;
    libusb_free_device_list(list, 1);
    // openLocation is compared again because the camera may have been closed or reopened while the
    // list was read; the answer would then concern the old address.
    if (!present && openLocation == where) deviceGone = true;
    return deviceGone;
}

// Other errors leave the flag alone: a timeout or a stall does not prove that the camera left the
// bus.
void VRSUsb::NoteResult(int rc) {
    if (rc == LIBUSB_ERROR_NO_DEVICE) deviceGone = true;
}

bool VRSUsb::GetPidVid(unsigned* pid, unsigned* vid) {
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return false;
    libusb_device_descriptor desc{};
    libusb_get_device_descriptor(usbDevice, &desc);
    if (pid) *pid = desc.idProduct;
    if (vid) *vid = desc.idVendor;
    return true;
}

bool VRSUsb::GetDeviceName(char* dst, int len) {
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return false;
    if (!dst || len <= 0) return true;
    libusb_device_descriptor desc{};
    libusb_get_device_descriptor(usbDevice, &desc);
    int rc = LIBUSB_ERROR_NOT_FOUND;
    if (desc.iProduct) {
        VRSLock cmd(cmdMutex);
        rc = libusb_get_string_descriptor_ascii(usbHandle, desc.iProduct,
                                                reinterpret_cast<unsigned char*>(dst), len);
    }
    if (rc >= 0)
        DeviceStrings::KeepPrintable(dst, size_t(len));
    else
        DeviceStrings::NameFromTable(dst, size_t(len), desc.idVendor, desc.idProduct);
    return true;
}

bool VRSUsb::GetDevicePath(char* dst, int len) {
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return false;
    if (!dst || len <= 0) return true;
    char* path = make_path(usbDevice);
    std::strncpy(dst, path, size_t(len));
    dst[len - 1] = 0;
    std::free(path);
    return true;
}

bool VRSUsb::GetUsbSpeed() {
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return false;
    return libusb_get_device_speed(usbDevice) > LIBUSB_SPEED_HIGH;
}

bool VRSUsb::UsbDeviceReset() {
    VRSLock dev(devMutex);
    VRSLock cmd(cmdMutex);
    if (!isDeviceOpen) return false;
    const int rc = libusb_reset_device(usbHandle);
    NoteResult(rc);
    if (rc < 0)
        PrintLog(VRSLogCategory::Usb, "libusb reset device failed, error code: %s \n", libusb_error_name(rc));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PrintLog(VRSLogCategory::Usb, "Usb Device Reset\n");
    return true;
}

bool VRSUsb::UsbCmd(uint8_t request, uint16_t value, uint16_t index, bool in, uint8_t* data, long length) {
    VRSLock cmd(cmdMutex);
    if (!isDeviceOpen) return false;
    // A negative length would become a huge wLength; a missing buffer cannot carry data.
    if (length < 0 || (length > 0 && !data)) return false;
    const int rc = libusb_control_transfer(usbHandle, in ? kVendorIn : kVendorOut, request, value, index,
                                           data, uint16_t(length), kControlTimeoutMs);
    NoteResult(rc);
    if (rc < 0)
        VRS_LOG(Warning, Usb, "request 0x%02x (value 0x%04x, index 0x%04x, %ld bytes %s) failed: %s", request,
                value, index, length, in ? "in" : "out", libusb_error_name(rc));
    return rc >= 0;
}
