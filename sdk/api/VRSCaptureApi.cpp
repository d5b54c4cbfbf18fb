// Geometry, format, exposure and image calls, sensor modes, presets, trigger mode
// and versions. The camera core clamps and aligns; these calls check arguments
// and state only.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "SaturatingCast.h"
#include "VRSApi.h"
#include "VRSCallFrame.h"

namespace {

// Folds the camera core's yes or no into a public code. The reason for a failure is lost here,
// though on a call that needs an open camera RunOnCamera still replaces the code with
// VRS_ERROR_NOT_CONNECTED once the device is seen gone.
_VRSErrorCode Result(bool ok) {
    return ok ? VRS_OK : VRS_ERROR_OPERATION_FAILED;
}

// Frames lent by VRSLendImageData, by the address of their pixels: one per
// camera at most. A loan lives here, not in its camera, so that it outlasts a
// close and its memory is never freed under the caller.
struct LentFrame {
    int cameraID;
    // Owns the frame while it is lent. Its Pixels() address is the key VRSReturnImageData searches
    // by, so it must not change while the entry is in the table.
    VRSFrameLoan loan;
};
// Guards lentFrames. VRSLendImageData takes it while holding a slot lock, so code that holds it
// must not go on to take a slot lock, or two threads could block each other.
std::mutex lentMutex;
std::vector<LentFrame> lentFrames;

// A mode table only a camera that offers sensor modes may be asked about.
bool HasModes(const VRSCamera& cam) {
    // The flag alone is not enough: a camera that sets it with a count of 0 is treated as having
    // no modes.
    return cam.hasSensorModes && cam.sensorModeCount > 0;
}

}  // namespace

extern "C" {

_VRSErrorCode VRSSetImageStartPos(int cameraID, int x, int y) {
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        if (x < 0 || y < 0) return VRS_ERROR_INVALID_ARGUMENT;
        return Result(cam.SetImgStartPixel(x, y));
    });
}

_VRSErrorCode VRSGetImageStartPos(int cameraID, int* x, int* y) {
    if (!x || !y) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // Where the image actually starts: the sensor may have aligned the request.
        *x = int(cam.hwStartX);
        *y = int(cam.hwStartY);
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetImageSize(int cameraID, int width, int height) {
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // Tested before the conversion to unsigned, which would turn -1 into 4294967295.
        if (width < 1 || height < 1) return VRS_ERROR_INVALID_ARGUMENT;
        return Result(cam.SetImgSize(unsigned(width), unsigned(height)));
    });
}

_VRSErrorCode VRSGetImageSize(int cameraID, int* width, int* height) {
    if (!width || !height) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *width = int(cam.imgWidth);
        *height = int(cam.imgHeight);
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetImageBin(int cameraID, int bin) {
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // A plain conversion to uint8_t would wrap, so that a bin of 257 would reach the core as 1
        // and look like a valid request.
        return Result(cam.SetBin(vrs::SaturatingCast<uint8_t>(bin)));
    });
}

_VRSErrorCode VRSGetImageBin(int cameraID, int* bin) {
    if (!bin) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *bin = cam.bin;
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetImageFormat(int cameraID, _VRSImageFormat format) {
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // The unsigned comparison covers both ends at once: VRS_FORMAT_END (-1) becomes 4294967295
        // and is refused just as 4 is, which leaves 0 to 3. The cast below carries the number over
        // unchanged, so both enumerations must keep the same numbering.
        if (unsigned(format) > unsigned(VRS_MONO8)) return VRS_ERROR_INVALID_ARGUMENT;
        return Result(cam.SetImgType(OutPutImageFormat(format)));
    });
}

_VRSErrorCode VRSGetImageFormat(int cameraID, _VRSImageFormat* format) {
    if (!format) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // Copied once, because no lock is held: the range test and the answer then work on the
        // same value.
        const int32_t current = cam.imgFormat;
        if (current >= FMT_RAW8 && current <= FMT_MONO8) {
            *format = _VRSImageFormat(current);
        } else {
            *format = VRS_RAW8;
            // This getter can change the camera: when the current format has no public
            // counterpart, it answers VRS_RAW8 and asks the core to switch to that format as well.
            cam.SetImgType(FMT_RAW8);
        }
        return VRS_OK;
    });
}

_VRSErrorCode VRSStartExposure(int cameraID, _VRSBool isSingleFrame) {
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        // The slot lock makes this test and the start one step, so of two threads starting the
        // same camera through this call, the later one finds the first one's capture instead of
        // starting a second.
        if (cam.isCapturing) return VRS_ERROR_EXPOSING;
        // Only VRS_TRUE itself asks for a single frame; another nonzero value, such as 2, counts
        // as false.
        return Result(cam.StartExposure(isSingleFrame == VRS_TRUE));
    });
}

_VRSErrorCode VRSStopExposure(int cameraID) {
    // Can get the slot lock while another thread waits in VRSGetImageData or VRSLendImageData,
    // because both let go of it before they wait.
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) { return Result(cam.StopExposure()); });
}

_VRSErrorCode VRSImageReady(int cameraID, _VRSBool* isReady) {
    if (!isReady) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        *isReady = cam.IsHasAvailableData() ? VRS_TRUE : VRS_FALSE;
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetImageData(int cameraID, unsigned char* buffer, long bufferSize, int timeoutMs) {
    if (!buffer) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    // The checks run under the slot lock; the wait and the frame's work do not, so
    // that a stop or close from another thread is never held up by this call.
    // The camera core checks the size again against the frame it delivers.
    std::shared_ptr<VRSCamera> held;
    const _VRSErrorCode checked = vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        if (bufferSize < 0) return VRS_ERROR_INVALID_ARGUMENT;
        // Bytes the current settings call for, starting from one byte per pixel: 1920 x 1080 needs
        // 2,073,600 for RAW8 or MONO8, 4,147,200 for RAW16 and 6,220,800 for RGB24.
        uint32_t required = cam.imgWidth * cam.imgHeight;
        const int32_t format = cam.imgFormat;
        if (format == FMT_RAW16) required *= 2;
        if (format == FMT_RGB24) required *= 3;
        if (bufferSize < long(required)) return VRS_ERROR_BUFFER_TOO_SMALL;
        // A reference of this call's own, taken while the slot lock still keeps a locked call from
        // changing the slot. It keeps the camera object alive through the wait, even if another
        // thread closes the camera.
        held = VRSCamerasManager::GetInstance()->AcquireCamera(cameraID);
        return held ? VRS_OK : VRS_ERROR_INVALID_ID;
    });
    // LockedCall has already logged the failure, so the code is passed on without a second report.
    if (checked != VRS_OK) return checked;
    // The core takes a 32-bit size. With a 64-bit long, a buffer of 4294967296 bytes would be cut
    // to 0 without this limit; it is passed as 4294967295 instead.
    const uint32_t size = uint32_t(std::min<long>(bufferSize, UINT32_MAX));
    // RunOnCamera tests again that the camera is open and present, since either may have changed
    // after the slot lock was released.
    return vrs::RunOnCamera(held, true, [&](VRSCamera& cam) {
        switch (cam.TakeImage(buffer, size, timeoutMs)) {
            case FrameResult::Delivered:
                return VRS_OK;
            case FrameResult::DoesNotFit:
                return VRS_ERROR_BUFFER_TOO_SMALL;
            // No case here gives VRS_ERROR_TIMEOUT: a wait that ends without a frame is reported
            // as a failed operation.
            default:
                return VRS_ERROR_OPERATION_FAILED;
        }
    });
}

_VRSErrorCode VRSLendImageData(int cameraID, const unsigned char** data, long* size, int timeoutMs) {
    if (!data || !size) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    std::shared_ptr<VRSCamera> held;
    const _VRSErrorCode checked = vrs::LockedCall(cameraID, true, [&](VRSCamera&) {
        {
            // This early look spares a caller who already holds a frame the whole wait. It does
            // not reserve the place, so the table is searched again once the frame has arrived.
            std::lock_guard lock(lentMutex);
            for (const LentFrame& f : lentFrames)
                if (f.cameraID == cameraID) return VRS_ERROR_OPERATION_FAILED;  // one at a time
        }
        held = VRSCamerasManager::GetInstance()->AcquireCamera(cameraID);
        return held ? VRS_OK : VRS_ERROR_INVALID_ID;
    });
    if (checked != VRS_OK) return checked;
    // Waits without a lock, as VRSGetImageData does.
    return vrs::RunOnCamera(held, true, [&](VRSCamera& cam) {
        // Owns the frame until it enters the table, so an early return ends the loan. It is
        // declared before the lock below and therefore destroyed after it, which keeps that work
        // outside lentMutex.
        VRSFrameLoan loan;
        if (cam.LendImage(loan, timeoutMs) != FrameResult::Delivered) return VRS_ERROR_OPERATION_FAILED;
        // A departure reported after the body would leave a loan no caller knows of.
        if (cam.DeviceGoneSeen()) return VRS_ERROR_NOT_CONNECTED;
        // Held across the second search and the insertion, so that no other thread can add a loan
        // for this camera between them.
        std::lock_guard lock(lentMutex);
        // Two callers lending from one camera at once: the first keeps its frame.
        for (const LentFrame& f : lentFrames)
            if (f.cameraID == cameraID) return VRS_ERROR_OPERATION_FAILED;
        *data = loan.Pixels();
        *size = long(loan.Bytes());
        // The caller was given the address before this move, so moving a loan must leave its
        // pixels where they are; otherwise the return would not find them.
        lentFrames.push_back({cameraID, std::move(loan)});
        return VRS_OK;
    });
}

// Looks only in the loan table and never acquires the camera, which is why a frame can be given
// back after a close. The camera ID and the exact start address must both match; a pointer further
// into the frame is refused.
_VRSErrorCode VRSReturnImageData(int cameraID, const unsigned char* data) {
    if (!data) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    VRSFrameLoan returned;  // ends after the lock is let go
    {
        std::lock_guard lock(lentMutex);
        const auto it = std::find_if(lentFrames.begin(), lentFrames.end(), [&](const LentFrame& f) {
            return f.cameraID == cameraID && f.loan.Pixels() == data;
        });
        if (it == lentFrames.end()) return vrs::Refused(VRS_ERROR_INVALID_ARGUMENT);
        // Moved out first, so that the erase removes an emptied entry. Erasing the entry as it
        // stands would end the loan while lentMutex is held.
        returned = std::move(it->loan);
        lentFrames.erase(it);
    }
    return VRS_OK;
}

_VRSErrorCode VRSGetDroppedImagesCount(int cameraID, int* count) {
    if (!count) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // Every frame lost since the capture began: to receive errors, and the
        // frames that arrived while the ring was full or were refused as damaged.
        *count = int(cam.rcvErrorCount + cam.droppedFrames);
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetEffectiveGain(int cameraID, int* gain) {
    if (!gain) return VRS_ERROR_NULL_POINTER;
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *gain = int(cam.GainInForce());
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetImageBayerPattern(int cameraID, _VRSBayerPattern* pattern) {
    if (!pattern) return VRS_ERROR_NULL_POINTER;
    // The core's number is carried over as it is, so its numbering must agree with
    // _VRSBayerPattern, where -1 stands for no mosaic.
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *pattern = _VRSBayerPattern(cam.DeliveredBayerPattern());
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetSensorModeCount(int cameraID, int* count) {
    if (!count) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    // A camera without modes answers 0 with VRS_OK, so a client can loop over the count without a
    // special case; the other mode calls refuse such a camera with VRS_ERROR_ACCESS_DENIED.
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *count = HasModes(cam) ? cam.sensorModeCount : 0;
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetSensorModeInfo(int cameraID, int index, _VRSSensorModeInfo* info) {
    if (!info) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        if (!HasModes(cam)) return VRS_ERROR_ACCESS_DENIED;
        if (index < 0 || index >= cam.sensorModeCount) return VRS_ERROR_INVALID_ARGUMENT;
        const VRSSensorMode* mode = cam.GetSensorModeInfo(index);
        if (!mode) return VRS_ERROR_INVALID_ARGUMENT;
        // The zeros also end the strings, since strncpy adds no terminator when it cuts a text
        // short. A 70-character name keeps its first 63 characters and the last byte stays 0.
        std::memset(info, 0, sizeof *info);
        std::strncpy(info->name, mode->name, sizeof info->name - 1);
        std::strncpy(info->description, mode->description, sizeof info->description - 1);
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetSensorMode(int cameraID, int index) {
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        if (!HasModes(cam)) return VRS_ERROR_ACCESS_DENIED;
        if (index < 0 || index >= cam.sensorModeCount) return VRS_ERROR_INVALID_ARGUMENT;
        return Result(cam.SetSenModeIndex(index));
    });
}

_VRSErrorCode VRSGetSensorMode(int cameraID, int* index) {
    if (!index) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        if (!HasModes(cam)) return VRS_ERROR_ACCESS_DENIED;
        return Result(cam.GetSenModeIndex(index));
    });
}

_VRSErrorCode VRSGetGainOffset(int cameraID, int* offsetHighestDR, int* offsetUnityGain, int* gainLowestRN,
                               int* offsetLowestRN, int* hcgGain) {
    // Needs no open camera, so the presets can be read before VRSOpenCamera. Each pointer may be
    // null, and that value is then skipped.
    return vrs::UnlockedCall(cameraID, false, [&](VRSCamera& cam) {
        if (offsetHighestDR) *offsetHighestDR = cam.offsetHDR;
        if (offsetUnityGain) *offsetUnityGain = cam.offsetUnity;
        if (gainLowestRN) *gainLowestRN = cam.gainLowestReadNoise;
        if (offsetLowestRN) *offsetLowestRN = cam.offsetLowestReadNoise;
        if (hcgGain) *hcgGain = cam.gainHCG;
        return VRS_OK;
    });
}

// The gains come first and then the offsets, an order unlike VRSGetGainOffset's. All are int
// pointers, so the compiler does not notice two that are swapped.
_VRSErrorCode VRSGetGainsAndOffsets(int cameraID, int* gainHighestDR, int* hcgGain, int* unityGain,
                                    int* gainLowestRN, int* offsetHighestDR, int* hcgOffset, int* unityOffset,
                                    int* offsetLowestRN) {
    return vrs::UnlockedCall(cameraID, false, [&](VRSCamera& cam) {
        if (gainHighestDR) *gainHighestDR = cam.gainHDR;
        if (hcgGain) *hcgGain = cam.gainHCG;
        if (unityGain) *unityGain = cam.gainUnity;
        if (gainLowestRN) *gainLowestRN = cam.gainLowestReadNoise;
        if (offsetHighestDR) *offsetHighestDR = cam.offsetHDR;
        if (hcgOffset) *hcgOffset = cam.offsetHCG;
        if (unityOffset) *unityOffset = cam.offsetUnity;
        if (offsetLowestRN) *offsetLowestRN = cam.offsetLowestReadNoise;
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetIsSupportTrigger(int cameraID, _VRSBool* isSupported) {
    if (!isSupported) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, false, [&](VRSCamera& cam) {
        *isSupported = cam.isTriggerSupported ? VRS_TRUE : VRS_FALSE;
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetTrgModeEnable(int cameraID, _VRSBool* isEnabled) {
    if (!isEnabled) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *isEnabled = cam.triggerModeOn ? VRS_TRUE : VRS_FALSE;
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetTrgModeEnable(int cameraID, _VRSBool enable) {
    return vrs::LockedCall(cameraID, true,
                           [&](VRSCamera& cam) { return Result(cam.SetTrgModeEnable(enable == VRS_TRUE)); });
}

_VRSErrorCode VRSGetCameraFWAndFPGAVer(int cameraID, int* firmwareVersion, int* fpgaVersion, int* fpgaBuild,
                                       int* fpgaSubVersion) {
    if (!firmwareVersion || !fpgaVersion || !fpgaBuild || !fpgaSubVersion)
        return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // Both reads run before their results are joined. Calling them inside the && would skip
        // the FPGA read whenever the firmware read failed.
        const bool fw = cam.GetFwVer(firmwareVersion);
        const bool fpga = cam.GetFPGAVer(fpgaVersion, fpgaBuild, fpgaSubVersion);
        return Result(fw && fpga);
    });
}

}  // extern "C"
