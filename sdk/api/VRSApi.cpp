// The listing, connection, text and version calls, and the two frames every
// per-camera call runs in.
#include "VRSApi.h"

#include <cstring>
#include <exception>
#include <new>

#include "VRSCallFrame.h"
#include "VRSCamerasManager.h"

namespace {

// Pairs a result code with its text. VRSGetErrorString searches the table by code, so the order of
// the entries carries no meaning, and a code without an entry gets the fallback text.
struct ErrorText {
    _VRSErrorCode code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {VRS_OK, "operation successfully"},
    {VRS_ERROR_INVALID_INDEX, "invalid index"},
    {VRS_ERROR_INVALID_ID, "invalid camera id"},
    {VRS_ERROR_INVALID_CONFIG, "invalid configure"},
    {VRS_ERROR_INVALID_ARGUMENT, "one or more arguments are not valid"},
    {VRS_ERROR_NOT_OPENED, "camera is not opened"},
    {VRS_ERROR_NOT_CONNECTED, "camera is not connected"},
    {VRS_ERROR_OUT_OF_LIMIT, "value is out of limit"},
    {VRS_ERROR_EXPOSURE_FAILED, "exposure failed"},
    {VRS_ERROR_TIMEOUT, "operation timed out"},
    {VRS_ERROR_BUFFER_TOO_SMALL, "buffer size is too small"},
    {VRS_ERROR_EXPOSING, "exposure is in progress"},
    {VRS_ERROR_NULL_POINTER, "pointer is zero"},
    {VRS_ERROR_CONFIG_NOT_WRITABLE, "configure is not writable"},
    {VRS_ERROR_CONFIG_NOT_READABLE, "configure is not readable"},
    {VRS_ERROR_ACCESS_DENIED, "access denied"},
    {VRS_ERROR_OPERATION_FAILED, "operation failed"},
    {VRS_ERROR_ALLOC_FAILED, "alloc memory failed"},
};

// Clears the whole destination, then copies by the source's size rather than its string length,
// because the source may lack a terminator. A 32-byte source in a 256-byte field leaves 224 zero
// bytes behind it. A source at least as long as the destination fills it completely, so the caller
// has to set the last byte itself where it needs a terminated string.
template <size_t N>
void copyField(char (&dst)[N], const char* src, size_t srcSize) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src, std::min(N, srcSize));
}

// The name must already be terminated, since its length is measured first. strncat writes its
// terminator on top of the count it is given, so the limit is 255 and not 256: with 254 characters
// used, one more is copied and the zero lands in the last byte.
void appendBounded(char (&name)[256], const char* text) {
    const size_t used = std::strlen(name);
    std::strncat(name, text, 255 - used);
}

// Translates the camera object into the public record. It returns a code only so that it can serve
// directly as the result of the call frame's lambda.
_VRSErrorCode fillProperties(VRSCamera& cam, _VRSCameraProperties* props) {
    props->cameraID = cam.cameraID;
    props->maxWidth = int(cam.maxWidth);
    props->maxHeight = int(cam.maxHeight);
    props->bitDepth = int(cam.bitDepth);
    props->isColor = cam.isColor ? VRS_TRUE : VRS_FALSE;
    props->hasST4Port = cam.hasST4Port ? VRS_TRUE : VRS_FALSE;
    props->hasCooler = cam.hasCooler ? VRS_TRUE : VRS_FALSE;
    props->isUSB3 = cam.isUSB3 ? VRS_TRUE : VRS_FALSE;
    props->bayerPattern = _VRSBayerPattern(cam.bayerPattern);
    props->pixelSize = double(cam.pixelSize);

    copyField(props->modelName, cam.modelName, sizeof cam.modelName);
    copyField(props->userCustomID, cam.userCustomID, sizeof cam.userCustomID);
    copyField(props->serialNumber, cam.serialNumber, sizeof cam.serialNumber);
    copyField(props->sensorName, cam.sensorName, sizeof cam.sensorName);
    copyField(props->usbPath, cam.usbPath, sizeof cam.usbPath);
    // The camera's texts need not be terminated; the record's always are, but for
    // a 16-character custom ID.
    props->modelName[255] = props->serialNumber[63] = props->sensorName[31] = props->usbPath[255] = 0;

    // Supported factors are packed from the front in ascending order and the rest stays zero: a
    // maxBin of 3 gives 1, 2, 3 and then zeros.
    std::memset(props->bins, 0, sizeof props->bins);
    int next = 0;
    for (int factor = 1; factor <= 4; ++factor)
        if (factor <= cam.maxBin) props->bins[next++] = factor;

    // A flag's position here is cast to the _VRSImageFormat value below, so this order must follow
    // the enum. With only the first and last flags set, the list holds formats 0 and 3, then the
    // end mark.
    const uint8_t formats[] = {cam.supportsRaw8, cam.supportsRaw16, cam.supportsRgb24, cam.supportsMono8};
    next = 0;
    for (int format = 0; format < 4; ++format)
        if (formats[format]) props->imageFormats[next++] = _VRSImageFormat(format);
    // With all four formats supported this writes index 4, so the array needs a fifth slot.
    // Entries beyond the mark are not written, and readers must stop at it.
    props->imageFormats[next] = VRS_FORMAT_END;

    props->hasHardwareBin = cam.hasHardwareBin ? VRS_TRUE : VRS_FALSE;
    props->productID = cam.productID;

    // Adds the custom ID to the model name, so "Model" with ID "east" reads "Model [east]". This
    // has to follow the termination above, because appending measures the name.
    if (cam.userCustomID[0] != 0) {
        // The extra zero byte terminates an ID that uses all 16 characters.
        char id[17] = {};
        std::memcpy(id, cam.userCustomID, 16);
        appendBounded(props->modelName, " [");
        appendBounded(props->modelName, id);
        appendBounded(props->modelName, "]");
    }
    return VRS_OK;
}

}  // namespace

extern "C" {

// An exception must not cross the C interface, and a plain count has no room for an error code, so
// a failure is reported as 0 cameras.
int VRSGetCameraCount(void) {
    try {
        return VRSCamerasManager::GetInstance()->GetVRSCamerasCount();
    } catch (const std::exception&) {
        return 0;
    }
}

_VRSErrorCode VRSGetCameraProperties(int index, _VRSCameraProperties* props) {
    if (!props) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    auto registry = VRSCamerasManager::GetInstance();
    if (index < 0 || index >= registry->GetConnectedCamerasCount())
        return vrs::Refused(VRS_ERROR_INVALID_INDEX);
    // The count and this lookup are separate registry calls, so a negative ID is still handled
    // after the range check.
    const int id = registry->FindCameraID(index);
    if (id < 0) return vrs::Refused(VRS_ERROR_INVALID_INDEX);
    return VRSGetCameraPropertiesByID(id, props);
}

_VRSErrorCode VRSGetCameraPropertiesByID(int cameraID, _VRSCameraProperties* props) {
    if (!props) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, false, [&](VRSCamera& cam) { return fillProperties(cam, props); });
}

_VRSErrorCode VRSOpenCamera(int cameraID) {
    return vrs::LockedCall(cameraID, false, [&](VRSCamera& cam) {
        // OpenCamera takes the listing index, not the camera ID, so the index is looked up afresh
        // for this attempt.
        const int index = VRSCamerasManager::GetInstance()->FindCameraIndex(cameraID);
        // An open camera whose device left before any call failed is gone all the same:
        // opening it again must not report success.
        if (index < 0 || cam.DeviceGoneSeen() || (cam.isOpened && cam.IsDeviceGone())) {
            VRS_LOG(Warning, Registry, "camera %d at %s cannot be opened: it is no longer on the bus",
                    cameraID, cam.usbPath);
            return VRS_ERROR_NOT_CONNECTED;
        }
        if (cam.OpenCamera(index)) return VRS_OK;
        // Explains the OpenCamera attempt that just failed, so it is read only on this path.
        const UsbOpenResult why = cam.LastOpenResult();
        VRS_LOG(Warning, Registry, "camera %d at %s cannot be opened: %s", cameraID, cam.usbPath,
                cam.DeviceGoneSeen()                 ? "it left the bus"
                : why == UsbOpenResult::Busy         ? "another program has it"
                : why == UsbOpenResult::AccessDenied ? "no permission to open its device node"
                : why == UsbOpenResult::NotFound     ? "its device is no longer where it was listed"
                                                     : "the device refused");
        // Departure outranks the open result here as it does in the log text: a camera that was
        // busy but has left the bus yields VRS_ERROR_NOT_CONNECTED, not access denied.
        if (cam.DeviceGoneSeen()) return VRS_ERROR_NOT_CONNECTED;
        // Held by another program, or not ours to open: the caller can do something about it.
        if (why == UsbOpenResult::Busy || why == UsbOpenResult::AccessDenied) return VRS_ERROR_ACCESS_DENIED;
        return VRS_ERROR_OPERATION_FAILED;
    });
}

_VRSErrorCode VRSInitCamera(int cameraID) {
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        if (cam.InitCamera()) return VRS_OK;
        return cam.memoryReady ? VRS_ERROR_ALLOC_FAILED : VRS_ERROR_OPERATION_FAILED;
    });
}

_VRSErrorCode VRSCloseCamera(int cameraID) {
    return vrs::LockedCall(cameraID, false, [&](VRSCamera& cam) {
        cam.CloseCamera();
        return VRS_OK;
    });
}

// On an error the caller's state variable is left unwritten. The bus is checked only for an open
// camera, so a closed one reports VRS_STATE_CLOSED even if it has been unplugged.
_VRSErrorCode VRSGetCameraState(int cameraID, _VRSCameraState* state) {
    if (!state) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, false, [&](VRSCamera& cam) {
        // An open camera that left the bus is neither idle nor exposing.
        if (cam.isOpened && cam.IsDeviceGone()) return VRS_ERROR_NOT_CONNECTED;
        if (!cam.isOpened)
            *state = VRS_STATE_CLOSED;
        else
            *state = cam.isCapturing ? VRS_STATE_EXPOSING : VRS_STATE_OPENED;
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetCameraPID(int cameraID, int* pid) {
    if (!pid) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, false, [&](VRSCamera& cam) {
        *pid = cam.productID;
        return VRS_OK;
    });
}

// The result is never null and points to a string literal, so the caller must not free it.
const char* VRSGetErrorString(_VRSErrorCode code) {
    for (const auto& e : kErrorTexts)
        if (e.code == code) return e.text;
    return "unknown error";
}

// Gives the value this library was built with, which a program can compare with the one in the
// header it was compiled against.
int VRSGetAPIVersion(void) {
    return VRS_API_VERSION;
}

const char* VRSGetSDKVersion(void) {
    return "3.10.0";
}

}  // extern "C"
