#include "VRSUsb.h"

#include <libusb.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

#include "ControlReplies.h"
#include "DeviceStrings.h"
#include "FlashInfoRecord.h"
#include "FpgaUnits.h"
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

// The firmware accepts protected sensor writes only with the register address
// moved down by this offset; it is fixed in the camera firmware.
constexpr uint16_t kSensorRegisterOffset = 0x3A5C;

// A flash erase or program that is still busy after this long will not finish.
constexpr auto kFlashBusyLimit = std::chrono::seconds(10);

enum Request : uint8_t {
    kCamStream = 0xA0,
    kFwVersion = 0xA2,
    kSerial = 0xA3,
    kStatus = 0xA4,
    kSt4Set = 0xA6,
    kSt4Get = 0xA7,
    kTemperature = 0xA8,
    kTargetTemp = 0xA9,
    kCoolEnable = 0xAA,
    kSenWrite = 0xB0,
    kSenWriteBlock = 0xB1,
    kSenRead = 0xB2,
    kSenProtectedWrite = 0xB3,
    kFpgaWrite = 0xC0,
    kFpgaWriteBlock = 0xC1,
    kFpgaRead = 0xC2,
    kFlashProgram = 0xD0,
    kFlashRead = 0xD1,
    kFlashErase = 0xD2,
    kFlashStatus = 0xD3,
    kDevReset = 0xE0,
};

enum FpgaReg : uint16_t {
    kRegControl = 0,
    kRegHold = 1,
    kRegFormat = 2,
    kRegExpMode = 3,
    kRegOutMode = 4,
    kRegExpCtrl = 6,
    kRegReload = 7,
    kRegCrop = 8,
    kRegImgSize = 12,
    kRegSenDrv = 20,
    kRegWbMode = 25,
    kRegWb = 26,
    kRegExpTime = 32,
    kRegGpifPause = 36,
    kRegCool = 37,
    kRegWarm = 38,
    kRegFan = 39,
    kRegGpifBw = 40,
    kRegStatus = 42,
    kRegVersion = 43,
    kRegHdrGain = 50,
    kRegHdrLimH = 52,
    kRegHdrOffset = 54,
    kRegHdrMerge = 56,
};

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

VRSUsb::VRSUsb() {
    if (libusb_init(&usbContext) < 0) {
        usbContext = nullptr;
        PrintLog(VRSLogCategory::Usb, "libusb_init failed\n");
        return;
    }
    VRSLog::Instance().AttachLibusb(usbContext);
}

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

bool VRSUsb::IsDeviceConnected() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint8_t ver;
        if (Fx3FwVerGet(&ver)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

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
    if (!present && openLocation == where) deviceGone = true;
    return deviceGone;
}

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

// ---- bulk image streaming ----

namespace {

const char* TransferStatusName(int status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return "completed";
        case LIBUSB_TRANSFER_ERROR:
            return "transfer error";
        case LIBUSB_TRANSFER_TIMED_OUT:
            return "timed out";
        case LIBUSB_TRANSFER_CANCELLED:
            return "cancelled";
        case LIBUSB_TRANSFER_STALL:
            return "endpoint stalled";
        case LIBUSB_TRANSFER_NO_DEVICE:
            return "the camera left the bus";
        case LIBUSB_TRANSFER_OVERFLOW:
            return "more data than asked for";
    }
    return "unknown status";
}

// A cancelled transfer comes back at once unless the device is wedged; past this
// it is left to libusb rather than reused or freed under it.
constexpr auto kCancelReapLimit = std::chrono::seconds(1);
constexpr auto kCancelEventSlice = std::chrono::milliseconds(50);

timeval toTimeval(std::chrono::microseconds us) {
    return {static_cast<time_t>(us.count() / 1000000), static_cast<suseconds_t>(us.count() % 1000000)};
}

bool completed(UsbRcvBuf& slot) {
    return std::atomic_ref<int>(slot.isCompleted).load(std::memory_order_acquire) != 0;
}

// As addresses: the two ranges may lie in unrelated allocations.
bool overlaps(const uint8_t* a, uint32_t aBytes, const uint8_t* b, uint32_t bBytes) {
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + bBytes && y < x + aBytes;
}

bool needsHaltClear(int status) {
    return status == LIBUSB_TRANSFER_ERROR || status == LIBUSB_TRANSFER_TIMED_OUT ||
           status == LIBUSB_TRANSFER_STALL || status == LIBUSB_TRANSFER_OVERFLOW;
}

}  // namespace

void UsbTransferFree::operator()(libusb_transfer* transfer) const {
    libusb_free_transfer(transfer);
}

void UsbChunkUnmap::operator()(uint8_t* chunk) const {
    munmap(chunk, VRSUsb::kBulkChunkSize);
}

namespace {

// Null when the system refuses the mapping.
UsbChunk MapChunk() {
    void* p =
        mmap(nullptr, VRSUsb::kBulkChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return UsbChunk(p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p));
}

}  // namespace

void VRSUsb::usb_bulk_begin_callback(libusb_transfer* transfer) {
    std::atomic_ref<int>(*static_cast<int*>(transfer->user_data)).store(1, std::memory_order_release);
}

uint32_t VRSUsb::BulkChunkWaitMs(uint32_t pace, uint32_t chunkBytes) {
    return std::max(std::min(chunkBytes, kBulkChunkSize) / std::max(pace, 1u) + 200, 250u);
}

void VRSUsb::DropSlot(UsbRcvBuf& slot) {
    if (slot.isSubmitted) {
        // libusb may still complete into them: leaked on purpose, never freed under it.
        (void)slot.transfer.release();
        (void)slot.buffer.release();
    }
    slot = UsbRcvBuf{};
}

void VRSUsb::CancelSubmittedLocked() {
    for (uint32_t i = 0; i < 2; ++i) {
        UsbRcvBuf& slot = rcvBufs[(curBufIndex + i) % 2];
        if (!slot.isSubmitted) continue;
        libusb_cancel_transfer(slot.transfer.get());
        const auto deadline = std::chrono::steady_clock::now() + kCancelReapLimit;
        while (!completed(slot) && std::chrono::steady_clock::now() < deadline) {
            timeval tv = toTimeval(kCancelEventSlice);
            libusb_handle_events_timeout_completed(usbContext, &tv, &slot.isCompleted);
        }
        if (completed(slot)) {
            slot.isSubmitted = false;
        } else {
            PrintLog(VRSLogCategory::Usb, "bulk transfer not returned after cancel\n");
            if (slot.target != slot.buffer.get()) frameMemoryLost = true;
        }
    }
}

bool VRSUsb::UsbBulkBufInit() {
    VRSLock bulk(bulkMutex);
    {
        VRSLock dev(devMutex);
        if (isDeviceOpen) CancelSubmittedLocked();
    }
    for (UsbRcvBuf& slot : rcvBufs) DropSlot(slot);
    // Frame memory a transfer was lost into was retired by the frame thread when
    // it stopped (before anyone makes or frees the buffers); a second failed
    // cancel here concerns the same memory.
    frameMemoryLost = false;
    for (UsbRcvBuf& slot : rcvBufs) {
        slot.buffer = MapChunk();
        if (!slot.buffer) {
            PrintLog(VRSLogCategory::Usb, "UsbBulkBufInit Failed, error: %s", "out of memory");
            for (UsbRcvBuf& s : rcvBufs) DropSlot(s);
            return false;
        }
    }
    for (UsbRcvBuf& slot : rcvBufs) {
        slot.transfer.reset(libusb_alloc_transfer(0));
        if (!slot.transfer) {
            PrintLog(VRSLogCategory::Usb, "UsbBulkBufInit Failed, error: %s", "no transfer");
            for (UsbRcvBuf& s : rcvBufs) DropSlot(s);
            return false;
        }
    }
    return true;
}

void VRSUsb::UsbBulkBufDel() {
    VRSLock bulk(bulkMutex);
    {
        VRSLock dev(devMutex);
        if (isDeviceOpen) CancelSubmittedLocked();
    }
    for (UsbRcvBuf& slot : rcvBufs) DropSlot(slot);
    frameMemoryLost = false;  // as in UsbBulkBufInit
}

void VRSUsb::PrepareChunk(UsbRcvBuf& slot, uint32_t k, uint8_t* data, uint8_t* next,
                          const std::function<uint8_t*()>& later) {
    std::atomic_ref<int>(slot.isCompleted).store(0, std::memory_order_relaxed);
    slot.isFrameFirst = k == 1;
    slot.isFrameLast = k == chunkCount;
    slot.requestLength = int(slot.isFrameLast ? lastChunkSize : kBulkChunkSize);
    slot.isSubmitted = false;
    slot.offset = (k - 1) * kBulkChunkSize;
    slot.frame = submitFrame;
    uint8_t* memory = slot.frame == rcvFrame ? data : slot.frame == rcvFrame + 1 ? next : nullptr;
    if (!memory && slot.frame == rcvFrame + 2 && later) memory = later();
    uint8_t* target = memory ? memory + slot.offset : nullptr;
    // After a frame was refused, the memory named for a frame can be the very
    // memory the other transfer was given for the frame before it.
    const UsbRcvBuf& other = rcvBufs[&slot == &rcvBufs[0] ? 1 : 0];
    if (target && other.isSubmitted &&
        overlaps(target, uint32_t(slot.requestLength), other.target, uint32_t(other.requestLength)))
        target = nullptr;
    slot.target = target ? target : slot.buffer.get();
}

void VRSUsb::AdvanceChunk() {
    if (nextChunkIndex >= chunkCount) {
        nextChunkIndex = 1;
        ++submitFrame;
    } else {
        ++nextChunkIndex;
    }
}

void VRSUsb::FillTransfer(UsbRcvBuf& slot) {
    libusb_fill_bulk_transfer(slot.transfer.get(), usbHandle, kBulkInEndpoint, slot.buffer.get(),
                              int(kBulkChunkSize), &VRSUsb::usb_bulk_begin_callback, &slot.isCompleted, 0);
    slot.isFilled = true;
}

bool VRSUsb::UsbBulkBegin(uint32_t size, bool singleFrame) {
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (!isDeviceOpen || size == 0) return false;
    // Refilling a transfer libusb still owns would corrupt it: the caller clears first.
    for (const UsbRcvBuf& slot : rcvBufs)
        if (!slot.transfer || !slot.buffer || slot.isSubmitted) return false;
    if (size != frameSize) {
        frameSize = size;
        for (UsbRcvBuf& slot : rcvBufs) slot.isFilled = false;
    }
    chunkCount = frameSize / kBulkChunkSize + (frameSize % kBulkChunkSize ? 1 : 0);
    lastChunkSize = frameSize % kBulkChunkSize ? frameSize % kBulkChunkSize : kBulkChunkSize;
    nextChunkIndex = 1;
    curBufIndex = 0;
    submitFrame = rcvFrame = 0;
    isBulkContinue = true;
    for (UsbRcvBuf& slot : rcvBufs) {
        // No frame memory named yet: the first chunks land in the slots' buffers.
        PrepareChunk(slot, nextChunkIndex, nullptr, nullptr, {});
        if (!slot.isFilled) FillTransfer(slot);
        slot.isSubmitted = _BulkBegin(&slot);
        if (!slot.isSubmitted) return false;
        if (slot.isFrameLast && singleFrame) {
            isBulkContinue = false;
            break;
        }
        AdvanceChunk();
    }
    PrintLog(VRSLogCategory::Usb, "Usb Bulk Begin !!\n");
    return true;
}

bool VRSUsb::_BulkBegin(UsbRcvBuf* slot) {
    slot->transfer->buffer = slot->target;
    slot->transfer->length = slot->requestLength;
    const int rc = libusb_submit_transfer(slot->transfer.get());
    if (rc == 0) return true;
    if (rc == LIBUSB_ERROR_NO_DEVICE) lastTransferStatus = LIBUSB_TRANSFER_NO_DEVICE;
    NoteResult(rc);
    VRS_LOG(Warning, Usb, "bulk transfer could not be submitted: %s", libusb_error_name(rc));
    return false;
}

UsbChunkResult VRSUsb::_BulkRcv(UsbRcvBuf* slot, uint8_t* data, uint32_t& len, uint32_t waitMs) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const milliseconds wait(waitMs);
    while (!completed(*slot)) {
        const auto elapsed = duration_cast<microseconds>(steady_clock::now() - start);
        if (elapsed >= wait) {
            VRS_LOG(Warning, Usb, "bulk data timed out after %d ms (waited %d ms)", int(waitMs),
                    int(duration_cast<milliseconds>(elapsed).count()));
            if (completed(*slot)) break;
            // The host gave up on the endpoint: UsbBulkClear then asks for a halt clear.
            lastTransferStatus = LIBUSB_TRANSFER_TIMED_OUT;
            return UsbChunkResult::TimedOut;
        }
        timeval tv = toTimeval(wait - elapsed);
        const int rc = libusb_handle_events_timeout_completed(usbContext, &tv, &slot->isCompleted);
        if (rc != 0) {
            VRS_LOG(Warning, Usb, "bulk event handling failed: %s", libusb_error_name(rc));
            if (completed(*slot)) break;
            return UsbChunkResult::TimedOut;
        }
    }
    lastTransferStatus = slot->transfer->status;
    if (lastTransferStatus == LIBUSB_TRANSFER_NO_DEVICE) deviceGone = true;
    // A cancelled transfer is the stream being stopped, not a failure.
    if (lastTransferStatus != LIBUSB_TRANSFER_COMPLETED && lastTransferStatus != LIBUSB_TRANSFER_CANCELLED)
        VRS_LOG(Warning, Usb, "bulk transfer ended: %s", TransferStatusName(lastTransferStatus));
    const uint32_t n = uint32_t(std::clamp(slot->transfer->actual_length, 0, slot->requestLength));
    if (uint64_t{len} + n > frameSize || uint64_t{slot->offset} + n > frameSize) {
        VRS_LOG(Warning, Usb, "frame longer than the %u bytes expected", unsigned(frameSize));
        return UsbChunkResult::Overflow;
    }
    // Each chunk sits at its own offset, so a short one leaves the frame short
    // (len below frameSize), never shifts the chunks after it.
    if (data) {
        if (slot->target != data + slot->offset) std::memcpy(data + slot->offset, slot->target, n);
        len += n;
    }
    return UsbChunkResult::Received;
}

const char* UsbBulkResultName(UsbBulkResult result) {
    switch (result) {
        case UsbBulkResult::Frame:
            return "frame";
        case UsbBulkResult::WrongLength:
            return "frame of the wrong length";
        case UsbBulkResult::NoMemory:
            return "frame without memory";
        case UsbBulkResult::Resubmit:
            return "transfer not resubmitted";
        case UsbBulkResult::Failed:
            return "no frame";
    }
    return "unknown";
}

UsbBulkResult VRSUsb::UsbBulkRcv(uint8_t* data, uint32_t& len, uint32_t firstWaitMs, uint32_t pace,
                                 bool singleFrame, uint8_t* next, const std::function<uint8_t*()>& later) {
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return UsbBulkResult::Failed;
    len = 0;
    for (;;) {
        UsbRcvBuf& slot = rcvBufs[curBufIndex];
        if (!slot.isSubmitted) return UsbBulkResult::Failed;
        // A frame smaller than a chunk is awaited for its own bytes: a camera that has
        // gone silent is noticed after its readout, not after 8 MiB's worth of it.
        const uint32_t chunkWait = BulkChunkWaitMs(pace, uint32_t(std::max(slot.requestLength, 0)));
        const uint32_t firstWait =
            uint32_t(std::min<uint64_t>(uint64_t{chunkWait} + firstWaitMs, UINT32_MAX));
        const UsbChunkResult r = _BulkRcv(&slot, data, len, slot.isFrameFirst ? firstWait : chunkWait);
        if (r == UsbChunkResult::TimedOut)
            return UsbBulkResult::Failed;  // still submitted: UsbBulkClear cancels it
        slot.isSubmitted = false;
        if (r != UsbChunkResult::Received) return UsbBulkResult::Failed;
        // Resubmission below relabels the slot.
        const bool wasLast = slot.isFrameLast;
        if (isBulkContinue) {
            PrepareChunk(slot, nextChunkIndex, data, next, later);
            if (slot.isFrameLast && singleFrame) isBulkContinue = false;
            AdvanceChunk();
            slot.isSubmitted = _BulkBegin(&slot);
            if (!slot.isSubmitted) return UsbBulkResult::Resubmit;
        }
        curBufIndex = 1 - curBufIndex;
        if (wasLast) {
            ++rcvFrame;
            if (!data) return UsbBulkResult::NoMemory;
            return len == frameSize ? UsbBulkResult::Frame : UsbBulkResult::WrongLength;
        }
    }
}

bool VRSUsb::UsbBulkAwait(uint32_t waitMs) {
    using namespace std::chrono;
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return true;
    UsbRcvBuf& slot = rcvBufs[curBufIndex];
    if (!slot.isSubmitted) return true;
    const auto end = steady_clock::now() + milliseconds(waitMs);
    while (!completed(slot)) {
        const auto now = steady_clock::now();
        if (now >= end) return false;
        timeval tv = toTimeval(duration_cast<microseconds>(end - now));
        if (libusb_handle_events_timeout_completed(usbContext, &tv, &slot.isCompleted) != 0) return true;
    }
    return true;
}

void VRSUsb::UsbBulkClear() {
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return;
    if (needsHaltClear(lastTransferStatus)) needClearHalt = true;
    CancelSubmittedLocked();
    PrintLog(VRSLogCategory::Usb, "Usb Bulk Clear !!\n");
}

bool VRSUsb::UsbBulkReset() {
    VRSLock dev(devMutex);
    VRSLock cmd(cmdMutex);
    if (!isDeviceOpen) return false;
    if (needClearHalt) {
        const int rc = libusb_clear_halt(usbHandle, kBulkInEndpoint);
        PrintLog(VRSLogCategory::Usb, "To clear halt: %s \n", libusb_error_name(rc));
        needClearHalt = false;
    }
    PrintLog(VRSLogCategory::Usb, "UsbBulkReset\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

bool VRSUsb::_BulkReset() {
    // Locked like UsbBulkReset: the handle must not be closed under it.
    VRSLock dev(devMutex);
    VRSLock cmd(cmdMutex);
    if (!isDeviceOpen) return false;
    timeval tv = toTimeval(std::chrono::milliseconds(100));
    libusb_handle_events_timeout_completed(usbContext, &tv, nullptr);
    libusb_clear_halt(usbHandle, kBulkInEndpoint);
    PrintLog(VRSLogCategory::Usb, "_BulkReset\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

// ---- controller requests ----

bool VRSUsb::Fx3CamStart() {
    return UsbCmd(kCamStream, 1, 0, false, nullptr, 0);
}
bool VRSUsb::Fx3CamStop() {
    return UsbCmd(kCamStream, 0, 0, false, nullptr, 0);
}

bool VRSUsb::Fx3FwVerGet(uint8_t* ver) {
    uint8_t v = 0;
    if (!UsbCmd(kFwVersion, 0, 0, true, &v, 1)) return false;
    if (ver) *ver = v;
    return true;
}

bool VRSUsb::Fx3SnGet(char* sn) {
    if (!sn) return false;
    return UsbCmd(kSerial, 0, 0, true, reinterpret_cast<uint8_t*>(sn), ControlReplies::kSerialBytes);
}

bool VRSUsb::Fx3StaGet(uint8_t* sta) {
    if (!sta) return false;
    return UsbCmd(kStatus, 0, 0, true, sta, ControlReplies::kStatusBytes);
}

bool VRSUsb::Fx3St4Set(uint8_t dir, bool on) {
    if (dir > 4) return false;
    return UsbCmd(kSt4Set, on ? 1 : 0, dir, false, nullptr, 0);
}

bool VRSUsb::Fx3St4Get(uint8_t* mask) {
    if (!mask) return false;
    return UsbCmd(kSt4Get, 0, 0, true, mask, 1);
}

bool VRSUsb::Fx3TempGet(int16_t* t, uint16_t len) {
    if (!t) return false;
    std::vector<uint8_t> raw(len);
    if (!UsbCmd(kTemperature, 0, 0, true, raw.data(), len)) return false;
    ControlReplies::Temperatures(raw.data(), len, t);
    return true;
}

bool VRSUsb::Fx3TargetTempSet(int16_t t) {
    return UsbCmd(kTargetTemp, uint16_t(t), 0, false, nullptr, 0);
}
bool VRSUsb::Fx3CoolEnable(bool on) {
    return UsbCmd(kCoolEnable, on ? 1 : 0, 0, false, nullptr, 0);
}
bool VRSUsb::Fx3DevRst() {
    return UsbCmd(kDevReset, 0, 0, false, nullptr, 0);
}

// ---- image sensor registers ----

bool VRSUsb::Fx3ImgSenWrite(uint16_t reg, uint16_t val) {
    return UsbCmd(kSenWrite, val, reg, false, nullptr, 0);
}

bool VRSUsb::Fx3ImgSenWrite(uint16_t reg, uint8_t* data, uint16_t len) {
    return UsbCmd(kSenWriteBlock, 0, reg, false, data, len);
}

bool VRSUsb::Fx3ImgSenWrite(uint16_t reg, uint16_t* data, uint16_t n) {
    if (!data && n) return false;
    std::vector<uint8_t> raw(size_t(n) * 2);
    for (uint16_t i = 0; i < n; ++i) put16(&raw[size_t(i) * 2], data[i]);
    return UsbCmd(kSenWriteBlock, 0, reg, false, raw.data(), long(raw.size()));
}

bool VRSUsb::Fx3ImgSenRead(uint16_t reg, uint8_t* data, uint16_t len) {
    return UsbCmd(kSenRead, 0, reg, true, data, len);
}

bool VRSUsb::Fx3ImgSenRead(uint16_t reg, uint16_t* data, uint16_t n) {
    if (!data && n) return false;
    std::vector<uint8_t> raw(size_t(n) * 2);
    if (!UsbCmd(kSenRead, 0, reg, true, raw.data(), long(raw.size()))) return false;
    for (uint16_t i = 0; i < n; ++i) data[i] = get16(&raw[size_t(i) * 2]);
    return true;
}

bool VRSUsb::Fx3ImgSenCrypWrite(uint16_t reg, uint16_t val) {
    return UsbCmd(kSenProtectedWrite, val, uint16_t(reg - kSensorRegisterOffset), false, nullptr, 0);
}

// ---- FPGA register access ----

bool VRSUsb::Fx3FpgaWrite(uint16_t reg, uint8_t val) {
    return UsbCmd(kFpgaWrite, val, reg, false, nullptr, 0);
}

bool VRSUsb::Fx3FpgaWrite(uint16_t reg, uint8_t* data, uint16_t len) {
    return UsbCmd(kFpgaWriteBlock, 0, reg, false, data, len);
}

bool VRSUsb::Fx3FpgaRead(uint16_t reg, uint8_t* data, uint16_t len) {
    return UsbCmd(kFpgaRead, 0, reg, true, data, len);
}

// ---- serial flash ----

bool VRSUsb::FlashWaitIdle() {
    const auto deadline = std::chrono::steady_clock::now() + kFlashBusyLimit;
    for (;;) {
        uint8_t busy = 1;
        if (!Fx3FlashStaRead(&busy)) return false;
        if (busy == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

bool VRSUsb::Fx3FlashPageWrite(uint16_t page, uint8_t* data, uint16_t len) {
    if (len > 4096) return false;
    if (!UsbCmd(kFlashProgram, 0, page, false, data, len)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return FlashWaitIdle();
}

bool VRSUsb::Fx3FlashPageRead(uint16_t page, uint8_t* data, uint16_t len) {
    return UsbCmd(kFlashRead, 0, page, true, data, len);
}

bool VRSUsb::Fx3FlashSectorErase(uint16_t sector) {
    if (!UsbCmd(kFlashErase, 1, sector, false, nullptr, 0)) return false;
    return FlashWaitIdle();
}

bool VRSUsb::Fx3FlashBlockErase(uint8_t block) {
    if (!UsbCmd(kFlashErase, 0, block, false, nullptr, 0)) return false;
    return FlashWaitIdle();
}

bool VRSUsb::Fx3FlashStaRead(uint8_t* busy) {
    if (!busy) return false;
    return UsbCmd(kFlashStatus, 0, 0, true, busy, 1);
}

// ---- flash records and firmware images ----

namespace {

constexpr uint32_t kPiece = 4096, kBlock = 65536, kSector = 4096, kPage = 256;
constexpr uint32_t kFx3FwMax = 0x40000;
constexpr uint32_t kCamInfoRecord = 0x40000, kCamInfoData = 0x40100, kCamInfoMax = 2048;
constexpr uint32_t kFpgaRecord = 0x41000, kFpgaData = 0x180000, kFpgaMax = 0x280000, kFpgaLead = 256;
constexpr uint32_t kHpcRecord = 0x42000, kHpcData = 0x60000, kHpcMax = 0xA0000;
constexpr uint32_t kCamIdRecord = 0x43000;

enum FlashResult {
    kFlashOk,
    kMisaligned,
    kTooLong,
    kProgramFailed,
    kReadFailed,
    kEraseFailed,
    kBadData,
    kNoFile
};

// The 32-bit sum of the bytes, the data checksum of the flash records.
uint32_t byteSum(const uint8_t* data, size_t length) {
    return std::accumulate(data, data + length, 0u);
}

void report(uint8_t* progress, unsigned value) {
    if (progress) *progress = uint8_t(value);
}

}  // namespace

std::unique_ptr<uint8_t[]> VRSUsb::OpenFile(const char* path, uint32_t& len, uint32_t lead) {
    len = 0;
    if (!path) return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return nullptr;
    const long size = std::ftell(file.get());
    if (size <= 0 || uint64_t(size) + lead > UINT32_MAX) return nullptr;
    std::rewind(file.get());
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size) + lead]);
    if (std::fread(buffer.get() + lead, 1, size_t(size), file.get()) != size_t(size)) return nullptr;
    len = uint32_t(size) + lead;
    return buffer;
}

bool VRSUsb::FlashRead(uint32_t addr, uint8_t* data, uint32_t len) {
    for (uint32_t done = 0; done < len; done += kPiece) {
        const uint16_t size = uint16_t(std::min(kPiece, len - done));
        if (!Fx3FlashPageRead(uint16_t((addr + done) / kPage), data + done, size)) return false;
    }
    return true;
}

int VRSUsb::FlashProgramVerify(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress) {
    const uint32_t pieces = (len + kPiece - 1) / kPiece;
    std::vector<uint8_t> readBack(kPiece);
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint32_t offset = kPiece * i;
        const uint16_t size = uint16_t(std::min(kPiece, len - offset));
        const uint16_t page = uint16_t(addr / kPage + 16 * i);
        if (!Fx3FlashPageWrite(page, const_cast<uint8_t*>(data + offset), size)) return kProgramFailed;
        if (!Fx3FlashPageRead(page, readBack.data(), size)) return kReadFailed;
        if (std::memcmp(readBack.data(), data + offset, size) != 0) return kBadData;
        report(progress, 50 + 50 * i / pieces);
    }
    report(progress, 100);
    return kFlashOk;
}

int VRSUsb::FlashBlockDown(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress) {
    if (addr % kBlock) return kMisaligned;
    const uint8_t blocks = uint8_t((len + kBlock - 1) / kBlock);
    for (unsigned k = 1; k <= blocks; ++k) {
        if (!Fx3FlashBlockErase(uint8_t(addr / kBlock + k - 1))) return kEraseFailed;
        report(progress, 50 * k / blocks);
    }
    report(progress, 50);
    return FlashProgramVerify(addr, data, len, progress);
}

int VRSUsb::FlashSectorDown(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress) {
    if (addr % kSector) return kMisaligned;
    return FlashProgramVerify(addr, data, len, progress);
}

int VRSUsb::FlashRecordWrite(uint32_t addr, const uint8_t* record) {
    if (!Fx3FlashSectorErase(uint16_t(addr / kSector))) return kEraseFailed;
    uint8_t scratch = 0;
    return FlashSectorDown(addr, record, FlashInfoRecord::kSize, &scratch);
}

int VRSUsb::FlashFx3FwWrite(const char* path, uint8_t* progress) {
    report(progress, 0);
    uint32_t len = 0;
    const auto image = OpenFile(path, len, 0);
    if (!image) return kNoFile;
    if (len > kFx3FwMax) return kTooLong;
    return FlashBlockDown(0, image.get(), len, progress);
}

int VRSUsb::FlashFpgaFwWrite(const char* path, uint8_t* progress) {
    report(progress, 0);
    uint32_t len = 0;
    const auto image = OpenFile(path, len, kFpgaLead);
    if (!image) return kNoFile;
    if (len > kFpgaMax) return kTooLong;
    std::memset(image.get(), 0xFF, kFpgaLead);
    if (const int rc = FlashBlockDown(kFpgaData, image.get(), len, progress)) return rc;
    const auto record = FlashInfoRecord::Build("FPGA:", kFpgaData, len, 0);
    return FlashRecordWrite(kFpgaRecord, record.data());
}

int VRSUsb::FlashHpcWrite(const uint8_t* data, uint32_t len, uint8_t* progress) {
    report(progress, 0);
    if (len > kHpcMax) return kTooLong;
    if (!data && len) return kBadData;
    if (!Fx3FlashSectorErase(uint16_t(kHpcRecord / kSector))) return kEraseFailed;
    report(progress, 1);
    if (const int rc = FlashBlockDown(kHpcData, data, len, progress)) return rc;
    const auto record = FlashInfoRecord::Build("HPC:", kHpcData, len, byteSum(data, len));
    uint8_t scratch = 0;
    return FlashSectorDown(kHpcRecord, record.data(), FlashInfoRecord::kSize, &scratch);
}

bool VRSUsb::FlashHpcInfoRead(uint32_t* addr, uint32_t* len, uint32_t* sum) {
    uint8_t stored[FlashInfoRecord::kSize];
    FlashInfoRecord rec;
    if (!Fx3FlashPageRead(uint16_t(kHpcRecord / kPage), stored, sizeof stored)) return false;
    if (!FlashInfoRecord::Parse(stored, "HPC:", &rec) || rec.length > kHpcMax) return false;
    if (addr) *addr = rec.address;
    if (len) *len = rec.length;
    if (sum) *sum = rec.dataSum;
    return true;
}

bool VRSUsb::FlashHpcRead(uint8_t* data, uint32_t* len) {
    uint32_t addr = 0, stored = 0, sum = 0;
    if (!len || !data || !FlashHpcInfoRead(&addr, &stored, &sum) || *len < stored) return false;
    *len = stored;
    if (!FlashRead(addr, data, stored)) return false;
    return byteSum(data, stored) == sum;
}

int VRSUsb::FlashCamIdWrite(const char* id, uint8_t len) {
    if (len > FlashInfoRecord::kMaxIdLength) return kTooLong;
    if (!id && len) return kBadData;
    const auto record = FlashInfoRecord::Build("CAMID:", 0, 0, 0, reinterpret_cast<const uint8_t*>(id), len);
    return FlashRecordWrite(kCamIdRecord, record.data());
}

bool VRSUsb::FlashCamIdRead(char* id, uint8_t& len) {
    uint8_t stored[FlashInfoRecord::kSize];
    FlashInfoRecord rec;
    if (!id || !Fx3FlashPageRead(uint16_t(kCamIdRecord / kPage), stored, sizeof stored)) return false;
    if (!FlashInfoRecord::Parse(stored, "CAMID:", &rec) || rec.idLength > FlashInfoRecord::kMaxIdLength)
        return false;
    len = uint8_t(std::min<unsigned>(len, rec.idLength));
    std::memcpy(id, rec.id, len);
    return true;
}

int VRSUsb::FlashCamInfoWrite(const char* data, uint16_t len) {
    if (len > kCamInfoMax) return kTooLong;
    if (!data && len) return kBadData;
    if (!Fx3FlashSectorErase(uint16_t(kCamInfoRecord / kSector))) return kEraseFailed;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    const auto record = FlashInfoRecord::Build("CAMIF:", kCamInfoData, len, byteSum(bytes, len) & 0xFFFF);
    // The data go first, so that a record never describes data that were not written.
    std::vector<uint8_t> readBack(kCamInfoMax);
    if (!Fx3FlashPageWrite(uint16_t(kCamInfoData / kPage), const_cast<uint8_t*>(bytes), len))
        return kProgramFailed;
    if (!Fx3FlashPageRead(uint16_t(kCamInfoData / kPage), readBack.data(), len)) return kReadFailed;
    if (std::memcmp(readBack.data(), bytes, len) != 0) return kBadData;
    if (!Fx3FlashPageWrite(uint16_t(kCamInfoRecord / kPage), const_cast<uint8_t*>(record.data()),
                           FlashInfoRecord::kSize))
        return kProgramFailed;
    if (!Fx3FlashPageRead(uint16_t(kCamInfoRecord / kPage), readBack.data(), FlashInfoRecord::kSize))
        return kReadFailed;
    if (std::memcmp(readBack.data(), record.data(), FlashInfoRecord::kSize) != 0) return kBadData;
    return kFlashOk;
}

int VRSUsb::FlashCamInfoRead(char* data, uint16_t& len) {
    uint8_t stored[FlashInfoRecord::kSize];
    FlashInfoRecord rec;
    if (!Fx3FlashPageRead(uint16_t(kCamInfoRecord / kPage), stored, sizeof stored)) return kReadFailed;
    if (!FlashInfoRecord::Parse(stored, "CAMIF:", &rec) || rec.length > kCamInfoMax) return kBadData;
    std::vector<uint8_t> info(rec.length);
    if (!Fx3FlashPageRead(uint16_t(rec.address / kPage), info.data(), uint16_t(rec.length)))
        return kReadFailed;
    if ((byteSum(info.data(), info.size()) & 0xFFFF) != rec.dataSum) return kBadData;
    len = uint16_t(std::min<uint32_t>(len, rec.length));
    if (data) std::memcpy(data, info.data(), len);
    return kFlashOk;
}

// ---- FPGA register map ----

bool VRSUsb::FpgaHeldWrite(uint16_t reg, uint8_t* data, uint16_t len) {
    Fx3FpgaWrite(kRegHold, uint8_t(1));
    const bool ok = Fx3FpgaWrite(reg, data, len);
    Fx3FpgaWrite(kRegHold, uint8_t(0));
    return ok;
}

bool VRSUsb::FpgaHeldWrite16(uint16_t reg, uint16_t v) {
    uint8_t payload[2];
    put16(payload, v);
    return FpgaHeldWrite(reg, payload, sizeof payload);
}

bool VRSUsb::FpgaPowerGet(uint16_t reg, uint16_t* power) {
    uint8_t duty = 0;
    if (!Fx3FpgaRead(reg, &duty, 1)) return false;
    if (power) *power = FpgaUnits::PowerFromDuty(duty);
    return true;
}

bool VRSUsb::FpgaReset() {
    VRSLock shadows(shadowMutex);
    fpgaExpCtrlShadow = 0;
    fpgaOutModeShadow = 0;
    return Fx3FpgaWrite(kRegControl, uint8_t(1));
}

bool VRSUsb::FpgaSenReset(bool on) {
    return Fx3FpgaWrite(kRegControl, uint8_t(on ? 4 : 0));
}
bool VRSUsb::FpgaStart() {
    return Fx3FpgaWrite(kRegControl, uint8_t(0x10));
}
bool VRSUsb::FpgaStop() {
    return Fx3FpgaWrite(kRegControl, uint8_t(0));
}

bool VRSUsb::FpgaImgSizeSet(uint32_t width, uint32_t height, bool is16Bit, uint8_t formatCode, bool colourBin,
                            uint8_t fpgaBinMinus1, bool hdrMerge) {
    if (!Fx3FpgaWrite(kRegFormat, uint8_t(formatCode | (is16Bit ? 0x80 : 0)))) return false;
    {
        VRSLock shadows(shadowMutex);
        fpgaOutModeShadow = uint8_t((fpgaOutModeShadow & 0x10) | fpgaBinMinus1 | (colourBin ? 0x80 : 0));
        if (!Fx3FpgaWrite(kRegOutMode, fpgaOutModeShadow)) return false;
    }
    if (!Fx3FpgaWrite(kRegHdrMerge, uint8_t(hdrMerge ? 1 : 0))) return false;
    uint8_t payload[8];
    put16(payload, uint16_t(width));
    put16(payload + 2, uint16_t(height));
    put32(payload + 4, FpgaUnits::FrameWords(width, height, is16Bit, fpgaBinMinus1, hdrMerge));
    return FpgaHeldWrite(kRegImgSize, payload, sizeof payload);
}

bool VRSUsb::FpgaExpModeSet(bool fpgaTimed, bool sensorShutter) {
    const uint8_t mode = !fpgaTimed ? 0 : (sensorShutter ? 3 : 1);
    return Fx3FpgaWrite(kRegExpMode, mode);
}

bool VRSUsb::FpgaBinOutModeSet(bool sum) {
    VRSLock shadows(shadowMutex);
    fpgaOutModeShadow = uint8_t(sum ? (fpgaOutModeShadow | 0x10) : (fpgaOutModeShadow & ~0x10));
    return Fx3FpgaWrite(kRegOutMode, fpgaOutModeShadow);
}

bool VRSUsb::FpgaExpCtrlWrite(uint8_t value) {
    return Fx3FpgaWrite(kRegExpCtrl, value);
}

bool VRSUsb::FpgaExpCtrlStart(bool on) {
    VRSLock shadows(shadowMutex);
    fpgaExpCtrlShadow = on ? 1 : 0;
    return FpgaExpCtrlWrite(fpgaExpCtrlShadow);
}

bool VRSUsb::FpgaDrvStop(bool on) {
    VRSLock shadows(shadowMutex);
    fpgaExpCtrlShadow = uint8_t(on ? (fpgaExpCtrlShadow | 0x02) : (fpgaExpCtrlShadow & ~0x02));
    return FpgaExpCtrlWrite(fpgaExpCtrlShadow);
}

bool VRSUsb::FpgaSenLowPower(bool on) {
    VRSLock shadows(shadowMutex);
    fpgaExpCtrlShadow = uint8_t(on ? (fpgaExpCtrlShadow | 0x04) : (fpgaExpCtrlShadow & ~0x04));
    return FpgaExpCtrlWrite(fpgaExpCtrlShadow);
}

// The reconnect bit is a pulse: sent, never kept in the shadow.
bool VRSUsb::FpgaSenReCon() {
    VRSLock shadows(shadowMutex);
    return FpgaExpCtrlWrite(uint8_t(fpgaExpCtrlShadow | 0x08));
}

bool VRSUsb::FpgaloadStart() {
    return Fx3FpgaWrite(kRegReload, uint8_t(1));
}

bool VRSUsb::FpgaloadGetSta() {
    uint8_t sta = 0;
    if (!Fx3FpgaRead(kRegReload, &sta, 1)) return false;
    return (sta & 0x10) != 0;
}

bool VRSUsb::FpgaImgCropSet(uint16_t x, uint16_t y) {
    uint8_t payload[4];
    put16(payload, x);
    put16(payload + 2, y);
    return FpgaHeldWrite(kRegCrop, payload, sizeof payload);
}

bool VRSUsb::FpgaSenDrvSet(uint32_t linePeriod, uint32_t frameLines) {
    if (linePeriod > 0xFFFF || frameLines > 0xFFFFFF) return false;
    uint8_t payload[5] = {uint8_t(linePeriod), uint8_t(linePeriod >> 8), uint8_t(frameLines),
                          uint8_t(frameLines >> 8), uint8_t(frameLines >> 16)};
    return FpgaHeldWrite(kRegSenDrv, payload, sizeof payload);
}

bool VRSUsb::FpgaWBModeSet(bool enable, bool autoWB, uint8_t extra) {
    const uint8_t mode = uint8_t((enable ? 1 : 0) | (autoWB ? 2 : 0) | (extra ? 0x10 : 0));
    return Fx3FpgaWrite(kRegWbMode, mode);
}

bool VRSUsb::FpgaWBSet(int16_t r, int16_t g, int16_t b) {
    uint8_t payload[6];
    put16(payload, FpgaUnits::WbToRaw(r));
    put16(payload + 2, FpgaUnits::WbToRaw(g));
    put16(payload + 4, FpgaUnits::WbToRaw(b));
    return FpgaHeldWrite(kRegWb, payload, sizeof payload);
}

bool VRSUsb::FpgaWBGet(int16_t* r, int16_t* g, int16_t* b) {
    uint8_t raw[6] = {};
    if (!Fx3FpgaRead(kRegWb, raw, sizeof raw)) return false;
    if (r) *r = FpgaUnits::WbFromRaw(get16(raw));
    if (g) *g = FpgaUnits::WbFromRaw(get16(raw + 2));
    if (b) *b = FpgaUnits::WbFromRaw(get16(raw + 4));
    return true;
}

bool VRSUsb::FpgaExpTimeSet(uint64_t us) {
    uint8_t payload[4];
    put32(payload, FpgaUnits::ExposureTicks(us));
    return FpgaHeldWrite(kRegExpTime, payload, sizeof payload);
}

bool VRSUsb::FpgaGpifPause(bool on) {
    return Fx3FpgaWrite(kRegGpifPause, uint8_t(on ? 1 : 0));
}

bool VRSUsb::FpgaCoolSet(uint16_t power) {
    return Fx3FpgaWrite(kRegCool, FpgaUnits::PowerToDuty(power));
}

bool VRSUsb::FpgaCoolGet(uint16_t* power) {
    return FpgaPowerGet(kRegCool, power);
}

bool VRSUsb::FpgaWarmSet(uint16_t power) {
    return Fx3FpgaWrite(kRegWarm, FpgaUnits::PowerToDuty(power));
}

bool VRSUsb::FpgaWarmGet(uint16_t* power) {
    return FpgaPowerGet(kRegWarm, power);
}

bool VRSUsb::FpgaFanSet(uint8_t pct) {
    return Fx3FpgaWrite(kRegFan, FpgaUnits::FanToDuty(pct));
}

bool VRSUsb::FpgaFanGet(uint8_t* pct) {
    uint8_t duty = 0;
    if (!Fx3FpgaRead(kRegFan, &duty, 1)) return false;
    if (pct) *pct = FpgaUnits::FanFromDuty(duty);
    return true;
}

bool VRSUsb::FpgaGpifBwSet(uint16_t v) {
    return FpgaHeldWrite16(kRegGpifBw, std::max<uint16_t>(v, 7));
}

bool VRSUsb::FpgaStaGet(uint8_t* sta) {
    uint8_t v = 0;
    const bool ok = Fx3FpgaRead(kRegStatus, &v, 1);
    if (sta) *sta = ok ? v : 0;
    return ok;
}

bool VRSUsb::FpgaFwVerGet(uint8_t* subVersion, uint32_t* build, uint8_t* version) {
    uint8_t raw[ControlReplies::kFpgaVersionBytes] = {};
    const bool ok = Fx3FpgaRead(kRegVersion, raw, sizeof raw);
    if (!ok) std::memset(raw, 0, sizeof raw);
    const ControlReplies::FpgaVersion v = ControlReplies::FpgaVersionOf(raw);
    if (version) *version = v.version;
    if (subVersion) *subVersion = v.subVersion;
    if (build) *build = v.build;
    return ok;
}

bool VRSUsb::FpgaHdrGianSet(uint16_t v) {
    return FpgaHeldWrite16(kRegHdrGain, v);
}

bool VRSUsb::FpgaHdrLimHSet(uint16_t v) {
    return FpgaHeldWrite16(kRegHdrLimH, v);
}

bool VRSUsb::FpgaHdrOffSetSet(uint16_t v) {
    return FpgaHeldWrite16(kRegHdrOffset, v);
}
