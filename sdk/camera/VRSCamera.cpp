// Camera object lifecycle: construction, open, initialisation, image memory, close.
#include "VRSCamera.h"

#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "ControlReplies.h"
#include "PrintLog.h"
#include "VRSProductTable.h"

// Takes a camera from construction through opening and initialisation to closing, and keeps its
// identity data. OpenCamera must succeed before InitCamera, which stops any capture, sets up the
// sensor and the image memory, resets the parameters, writes them to the device and starts the
// cooling thread. CloseCamera takes this down again: capture, thread, sensor power, device link,
// memory. Capture is stopped with captureMutex held, and code that replaces the image ring then
// claims the ring and takes bufMutex, in that order. The remaining methods read versions,
// identity, sensor modes and derived image properties.
VRSCamera::VRSCamera()
    : imgProcess(std::make_unique<VRSImgProcess>()), dpsController(std::make_unique<VRSDPSController>()) {}

VRSCamera::~VRSCamera() {
    // A sensor class has already stopped the threads (StopThreads) while its
    // operations still existed; this only releases what is left.
    StopThreads();
    // CloseCamera does nothing for a camera that is not open, so memory that is still held in that
    // state is released by the next line. After a real close memoryReady is already 0 and nothing
    // is freed twice.
    CloseCamera();
    if (memoryReady) FreeMemory();
}

// Can be called repeatedly, which the destructor relies on: a thread that has been joined is no
// longer joinable. The capture lock is released before the join, so it is not held while waiting
// for the cooling thread.
void VRSCamera::StopThreads() {
    {
        VRSLock capture(captureMutex);
        StopCaptureLocked();
    }
    stopCooling = 1;
    if (coolThread.joinable()) coolThread.join();
    isCoolThreadRunning = 0;
}

bool VRSCamera::OpenCamera(int index) {
    deviceIndex = index;
    return OpenCamera();
}

bool VRSCamera::OpenCamera() {
    // An open camera is left as it is and counts as success, even if the other overload has just
    // stored a different index.
    if (isOpened) return true;
    if (deviceIndex < 0 || vendorID == 0 || productID == 0) return false;
    if (!OpenDevice(deviceIndex)) {
        isOpened = 0;
        return false;
    }
    // The index is only a position in the list of devices, so the opened device is compared with
    // the expected IDs before isOpened is set.
    unsigned pid = 0, vid = 0;
    GetPidVid(&pid, &vid);
    if (vid != vendorID || pid != productID) {
        VRS_LOG(Warning, Camera, "the device at %s is now 0x%04x:0x%04x, not this camera", usbPath, vid, pid);
        CloseDevice();  // the list position now holds another camera
        return false;
    }
    isOpened = 1;
    VRS_LOG(Info, Camera, "opened %s at %s over USB %s", modelName, usbPath, isUSB3 ? "3" : "2");
    return true;
}

bool VRSCamera::InitCamera() {
    {
        // The sensor and the ring are about to be set up afresh under a running capture.
        VRSLock capture(captureMutex);
        StopCaptureLocked();
    }
    // A sensor failure leaves the device open, so initialisation can be tried again; a failure to
    // get memory further down closes it.
    if (!CamInit()) {
        VRS_LOG(Warning, Camera, "the sensor %s could not be initialised", sensorName);
        return false;
    }
    if (!MallocMemory()) {
        VRS_LOG(Error, Camera, "no memory for the frame ring of %ux%u", unsigned(maxWidth),
                unsigned(maxHeight));
        CloseDevice();
        isOpened = 0;  // with the device closed the camera is no longer open
        return false;
    }
    // Has to come before the writes below, which send the freshly reset fields to the device.
    // Afterwards the object and the camera agree.
    InitCameraParameters();
    if (!hasFwTempControl) {
        SetLensHeaterOn(false);
        SetCoolerOn(false);
        FpgaCoolSet(0);
        SetFanPowerOn(false);
    }
    // The reset has set the image size to 0 by 0, so the full sensor area is selected here.
    SetImgSize(maxWidth, maxHeight);
    SetGain(gain);
    SetOffset(offset);
    SetWB_RGB(wbR, wbG, wbB);
    // A sensor's initialisation may or may not reset the FPGA: the binning sum is
    // written, so that the device holds what binOutMode says either way.
    if (hasBinOutMode) SetBinOutMode(binOutMode);
    SetDPSEnable(true);
    temperature = CamTemperatureGet();
    if (!isCoolThreadRunning) {
        VRSLock lock(coolMutex);
        // A thread whose function has returned is still joinable until it is joined, and assigning
        // to a joinable std::thread ends the program.
        if (coolThread.joinable()) {
            stopCooling = 1;
            coolThread.join();
        }
        // Both flags are set before the thread exists: a stopCooling left over from an earlier
        // stop would otherwise still be set when the new thread begins.
        stopCooling = 0;
        isCoolThreadRunning = 1;
        try {
            coolThread = std::thread(&VRSCamera::CameraCoolThr, this);
        } catch (const std::system_error&) {
            // Only the running flag is taken back. The device stays open and the image memory
            // stays allocated, although initialisation reports failure.
            VRS_LOG(Error, Camera, "the cooling thread could not be started");
            isCoolThreadRunning = 0;
            return false;
        }
    }
    VRS_LOG(Info, Camera, "initialised: sensor %s, %ux%u, %u bits, firmware %u, FPGA %u", sensorName,
            unsigned(maxWidth), unsigned(maxHeight), unsigned(bitDepth), unsigned(fwVersion),
            unsigned(fpgaVersion));
    return true;
}

// Changes fields only and sends nothing to the device; InitCamera does that afterwards. Called on
// its own, it would leave the camera running with settings that differ from these fields.
void VRSCamera::InitCameraParameters() {
    isSingleFrame = 0;
    dpsEnabled = 0;
    exposureState = ExposureState::Idle;
    startX = startY = 0;
    sensorStartX = sensorStartY = 0;
    imgWidth = imgHeight = 0;
    imgFormat = FMT_RAW8;
    bin = binDefault;
    is16Bit = 0;
    softBin = hardBin = 1;
    hardBinOn = hardBinDefault;
    binOutMode = 0;
    isLongExposure = expAuto = gainAuto = offsetAuto = 0;
    exposure = exposureDefault;
    autoMaxExp = autoMaxExpDefault;
    targetBrightness = targetBrightnessDefault;
    gain = uint32_t(gainDefault);
    autoMaxGain = uint32_t(gainLowestReadNoise);
    offset = uint32_t(offsetDefault);
    wbR = wbDefaultR;
    wbG = wbDefaultG;
    wbB = wbDefaultB;
    wbAuto = flipHorizontal = flipVertical = 0;
    // Insertion on means that the VRS_HQI control reads as off after initialisation.
    problematicImgInsertEn = 1;
    frameRateLimit = 0;
    targetTemp = targetTempDefault;
    coolerPower = coolerPowerDefault;
    fanPower = fanPowerDefault;
    lensHeaterPower = lensHeaterPowerDefault;
    // The default depends on hasFrameMemory, 90 with it and 80 without, and must be set before the
    // next line copies it into the active limit.
    usbBwLimitDefault = hasFrameMemory ? 90 : 80;
    usbBwLimit = usbBwLimitDefault;
    triggerModeOn = softTriggerPending = 0;
}

bool VRSCamera::MallocMemory() {
    VRSLock capture(captureMutex);
    StopCaptureLocked();
    // The order captureMutex, ring claim, bufMutex is the same as in FreeMemory. Taking them in a
    // different order in one place could leave two threads waiting for each other.
    RingClaim claim(ringClaims);
    VRSLock lock(bufMutex);
    if (imgBuf) imgBuf->Close();
    if (!UsbBulkBufInit()) return false;
    // The old ring is let go before the new one is allocated, so the two need not fit in memory
    // together unless a caller still holds the old one.
    imgBuf.reset();
    try {
        // Two bytes per pixel at full resolution, which is enough for 16-bit images: 4000 by 3000
        // pixels give 24000000 bytes.
        imgBuf = std::make_shared<VRSImgBuf>(maxWidth * maxHeight * 2);
    } catch (const std::bad_alloc&) {
        // Gives up the other buffers too, so a failed allocation leaves no half-built set behind
        // and memoryReady says so.
        darkBuffer.reset();
        UsbBulkBufDel();
        noiseWorkBuffer.reset();
        memoryReady = 0;
        return false;
    }
    if (hasNoiseRemoval) {
        noiseWorkBuffer.reset(new (std::nothrow) unsigned short[size_t(maxWidth) * maxHeight]);
        noiseProc.ProcParamSet(ZRN_NoiseRemoval::MODE_MEDIAN_3X3, ZRN_NoiseRemoval::MODE_MEDIAN_3X3, 0.01f,
                               uint16_t(maxHeight), uint16_t(maxWidth), noiseWorkBuffer.get());
    }
    memoryReady = 1;
    return true;
}

bool VRSCamera::FreeMemory() {
    VRSLock capture(captureMutex);
    StopCaptureLocked();
    RingClaim claim(ringClaims);
    VRSLock lock(bufMutex);
    if (imgBuf) imgBuf->Close();  // waiting callers leave; the last one frees it
    {
        // The dead-pixel tables have a mutex of their own, taken here inside bufMutex and held
        // only while they are dropped.
        VRSLock tables(dpsMutex);
        dpsRawTable.reset();
        dpsPositions.reset();
        dpsRegion.reset();
    }
    darkBuffer.reset();
    imgBuf.reset();
    UsbBulkBufDel();
    noiseWorkBuffer.reset();
    memoryReady = 0;
    return true;
}

void VRSCamera::CloseCamera() {
    if (!isOpened) return;
    // First, so that no call starts a capture behind the stop below.
    isOpened = 0;
    {
        VRSLock capture(captureMutex);
        StopCaptureLocked();
    }
    // The cooling thread is joined before the sensor is powered down and the link closed, so it
    // cannot still be running when the device goes away.
    if (isCoolThreadRunning) {
        stopCooling = 1;
        if (coolThread.joinable()) coolThread.join();
        isCoolThreadRunning = 0;
    }
    // Before the link goes: a sensor left powered stays warm until it is unplugged.
    CamPowerDown();
    CloseDevice();
    FreeMemory();
    VRS_LOG(Info, Camera, "closed");
}

bool VRSCamera::IsConnnected() {
    return isOpened && IsDeviceConnected();
}

bool VRSCamera::GetFwVer(int* ver) {
    uint8_t v = 0;
    // `ver` may be null and is written only on success, so a failed reading leaves the caller's
    // number alone.
    const bool ok = Fx3FwVerGet(&v);
    if (ok && ver) *ver = v;
    return ok;
}

bool VRSCamera::GetFPGAVer(int* version, int* build, int* subVersion) {
    uint8_t ver = 0, sub = 0;
    uint32_t b = 0;
    // The order of arguments differs from this method's own: sub-version, build, version. Swapping
    // the two byte-sized ones would compile without complaint.
    const bool ok = FpgaFwVerGet(&sub, &b, &ver);
    if (ok) {
        if (version) *version = ver;
        if (build) *build = int(b);
        if (subVersion) *subVersion = sub;
    }
    return ok;
}

bool VRSCamera::ReadCustomID(char* dst, int len) {
    if (!dst || len <= 0) return true;
    // strncpy adds no terminator when the text fills the limit: a four-letter ID read with `len` 4
    // arrives as four bare letters. Shorter texts are padded with zeros.
    std::strncpy(dst, userCustomID, size_t(std::min(len, int(sizeof userCustomID))));
    return true;
}

bool VRSCamera::WriteCustomID(const char* src, int len) {
    Reprogramming change(*this);
    // Has to be read before the stop, because afterwards it no longer tells whether a capture was
    // running.
    const bool wasCapturing = isCapturing;
    StopExposure();
    // The text may end before `len`: nothing past its terminator is stored or read.
    len = src ? int(strnlen(src, size_t(std::clamp(len, 0, int(sizeof userCustomID))))) : 0;
    const FlashResult rc = FlashCamIdWrite(src ? src : "", uint8_t(len));
    if (rc == FlashResult::Ok) {
        // The copy in memory changes only after the flash write has succeeded, so it does not show
        // an ID the device failed to store. Clearing it first removes the tail of a longer old ID.
        std::memset(userCustomID, 0, sizeof userCustomID);
        if (len > 0) std::strncpy(userCustomID, src, size_t(len));
    } else {
        VRS_LOG(Warning, Camera, "custom ID not written: %s", FlashResultName(rc));
    }
    // Only a continuous capture outside trigger mode is resumed, and this happens whether or not
    // the write succeeded.
    if (!triggerModeOn && wasCapturing && !isSingleFrame) StartExposure(false);
    return rc == FlashResult::Ok;
}

float VRSCamera::GetEGain() {
    // Each 200 steps of gain divide the electrons per ADU by ten: gain 0 gives ePerAduAtMinGain,
    // 200 a tenth of it, and 60 about half, since 10 to the power of 0.3 is roughly 2.
    const float exponent = float(GainInForce()) / 200.0f;
    return ePerAduAtMinGain / float(std::pow(10.0, double(exponent)));
}

int32_t VRSCamera::DeliveredBayerPattern() {
    // -1 means that the delivered image has no colour mosaic to decode; the formats and the
    // binning case below use it the same way.
    if (!isColor || bayerPattern < 0 || bayerPattern > 3) return -1;
    const int32_t format = imgFormat;
    if (format != FMT_RAW8 && format != FMT_RAW16) return -1;
    // Host binning always keeps the mosaic; the FPGA bins to grey when asked to.
    if (monoBin && softBin > 1 && hasFpgaBin) return -1;
    // An odd start moves the top-left pixel by one colour along that axis; on the
    // even-sized frames the camera delivers that is the same change as a mirror.
    auto type = VRSImgProcess::BayerType(bayerPattern);
    // The start offset and the mirror are applied one after the other because they can cancel: an
    // odd hwStartX together with a horizontal flip gives back the sensor's own pattern.
    type = imgProcess->BayerConversionWhenFlip(type, (hwStartX & 1) != 0, (hwStartY & 1) != 0);
    return imgProcess->BayerConversionWhenFlip(type, flipHorizontal != 0, flipVertical != 0);
}

const VRSSensorMode* VRSCamera::GetSensorModeInfo(int index) {
    if (hasSensorModes != 1 || index < 0 || index >= sensorModeCount) return nullptr;
    // Two lookups: `index` counts the modes of this camera, and the id found there selects the
    // entry in the table shared by all. The returned pointer refers to that table and is not the
    // caller's to free.
    const int32_t id = sensorModeIds[index];
    if (id < 0 || id >= int32_t(std::size(kSensorModes))) return nullptr;
    return &kSensorModes[id];
}

bool VRSCamera::GetSenModeIndex(int* index) {
    if (!hasSensorModes || !sensorModeCount) return false;
    bool found = false;
    // Bounded by the array as well as by the count. The loop runs on after a match, so the last of
    // several equal ids would win; without a match `index` is not written.
    for (int i = 0; i < sensorModeCount && i < int(std::size(sensorModeIds)); ++i)
        if (sensorModeIds[i] == sensorModeId) {
            if (index) *index = i;
            found = true;
        }
    return found;
}

void VRSCamera::CopyListedPath() {
    if (deviceIndex < 0 || deviceIndex >= vrs::kMaxCameras) return;
    std::memset(usbPath, 0, sizeof usbPath);
    // The path array is shared between cameras, so it is copied under its mutex. The cleared
    // buffer and the limit of one byte less than its size keep usbPath terminated, even when a
    // long path is cut.
    std::lock_guard lock(ConnectedCamerasMutex);
    const std::string& path = ConnectedCamerasPathArray[deviceIndex];
    std::strncpy(usbPath, path.c_str(), sizeof usbPath - 1);
}

void VRSCamera::ReadListedIdentity() {
    if (deviceIndex < 0 || deviceIndex >= vrs::kMaxCameras) return;
    CopyListedPath();
    const std::string_view name = vrs::modelNameOf(productID);
    std::memcpy(modelName, name.data(), std::min(name.size(), sizeof modelName - 1));
    ReadDeviceIdentity(false);
}

void VRSCamera::ReadDeviceIdentity(bool productName) {
    // Opens the device only for the time of these readings and does not touch isOpened, so
    // OpenCamera is still needed before use. If the opening fails, the fields keep what they held,
    // such as the path copied from the list.
    if (deviceIndex < 0 || !OpenDevice(deviceIndex, UsbOpenMode::IdentityOnly)) return;
    if (productName) {
        std::memset(modelName, 0, sizeof modelName);
        GetDeviceName(modelName, sizeof modelName);
    }
    std::memset(usbPath, 0, sizeof usbPath);
    GetDevicePath(usbPath, sizeof usbPath);
    // Starts as zeros because the result of the reading is not looked at; the conversion below
    // then works on defined bytes in either case.
    uint8_t serial[ControlReplies::kSerialBytes] = {};
    Fx3SnGet(reinterpret_cast<char*>(serial));
    ControlReplies::SerialInto(serial, serialNumber, sizeof serialNumber);
    uint8_t idLength = sizeof userCustomID;
    std::memset(userCustomID, 0, sizeof userCustomID);
    FlashCamIdRead(userCustomID, idLength);  // copies only a valid record
    isUSB3 = GetUsbSpeed() ? 1 : 0;
    Fx3FwVerGet(&fwVersion);
    FpgaFwVerGet(&fpgaSubVersion, &fpgaBuild, &fpgaVersion);
    CloseDevice();
}
