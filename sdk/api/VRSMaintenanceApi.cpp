// Camera upkeep: the custom ID, the dark frame and the dead-pixel table, humidity
// and the manual cooler power. The camera core gives no reason for a refusal, so
// every refusal is an operation failure.
#include <algorithm>

#include "SaturatingCast.h"
#include "VRSApi.h"
#include "VRSCallFrame.h"

namespace {

// Thin public wrappers around the camera's maintenance operations. Each one refuses missing
// pointers where it needs them, then passes a lambda to vrs::LockedCall or vrs::UnlockedCall,
// which supplies the camera, and turns the outcome into an error code. Operations that store the
// custom ID, build or read the dead-pixel table, or handle dark frames use the locked form, while
// status readings, thresholds and cooler power use the unlocked one. Numbers are brought into the
// range of the camera's parameter types where a plain conversion would change their meaning.
_VRSErrorCode Result(bool ok) {
    return ok ? VRS_OK : VRS_ERROR_OPERATION_FAILED;
}

// Each dark frame adds its pixels divided by the count, truncated: past a hundred
// frames a dark frame's low levels (a few hundred ADU) add little or nothing, and
// a collection of more would run for hours.
constexpr int kMaxDarkFrames = 100;

}  // namespace

extern "C" {

_VRSErrorCode VRSSetUserCustomID(int cameraID, const char* text, int length) {
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        // WriteCustomID stops an exposure in progress, so the request is refused during a capture
        // instead of interrupting it.
        if (cam.isCapturing) return VRS_ERROR_EXPOSING;
        // A null text or a length below 1 is not an error: it stores an empty ID, which clears the
        // present one.
        if (!text || length < 1) length = 0;
        return Result(cam.WriteCustomID(text, length));
    });
}

_VRSErrorCode VRSSetEnableDPS(int cameraID, _VRSBool* enable) {
    // `enable` is passed by pointer but only read; nothing is written back through it.
    if (!enable) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::LockedCall(cameraID, true,
                           [&](VRSCamera& cam) { return Result(cam.SetDPSEnable(*enable == VRS_TRUE)); });
}

_VRSErrorCode VRSDoMakeDPS(int cameraID, int* deadPixelCount, int* tableSize) {
    if (!deadPixelCount || !tableSize) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        // The camera reports into locals, so the caller's two numbers keep their old contents when
        // the operation fails.
        unsigned count = 0, bytes = 0;
        if (!cam.DoMakeDPS(&count, &bytes)) return VRS_ERROR_OPERATION_FAILED;
        *deadPixelCount = int(count);
        *tableSize = int(bytes);
        return VRS_OK;
    });
}

_VRSErrorCode VRSDoMakeDPSByBitmap(int cameraID, unsigned char* bitmap, int bitmapSize, int width, int height,
                                   int* deadPixelCount, int* tableSize) {
    if (!deadPixelCount || !tableSize) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        // The bitmap must cover the full sensor with one byte per pixel. The product is formed in
        // 64 bits because 65536 times 65536 would not fit an int. The sign tests are needed as
        // well: -4 times -5 is 20 and would match a size of 20, and the casts below would turn
        // negative sides into huge ones.
        if (int64_t(width) * height != bitmapSize || width < 0 || height < 0 ||
            uint32_t(width) != cam.maxWidth || uint32_t(height) != cam.maxHeight)
            return VRS_ERROR_INVALID_ARGUMENT;
        unsigned count = 0, bytes = 0;
        if (!cam.DoMakeDPSByBitmap(bitmap, unsigned(bitmapSize), unsigned(width), unsigned(height), &count,
                                   &bytes))
            return VRS_ERROR_OPERATION_FAILED;
        *deadPixelCount = int(count);
        *tableSize = int(bytes);
        return VRS_OK;
    });
}

_VRSErrorCode VRSReadDPSTableImg(int cameraID, unsigned char* buffer, int bufferSize) {
    // A buffer of size zero is treated like a missing one and gets the same null pointer error.
    if (!buffer || bufferSize == 0) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::LockedCall(cameraID, true,
                           [&](VRSCamera& cam) { return Result(cam.ReadDPSTableToImg(buffer, bufferSize)); });
}

_VRSErrorCode VRSReadDarkBuffer(int cameraID, unsigned char* buffer, int bufferSize) {
    if (!buffer || bufferSize == 0) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::LockedCall(cameraID, true,
                           [&](VRSCamera& cam) { return Result(cam.ReadDarkBuffer(buffer, bufferSize)); });
}

_VRSErrorCode VRSSetMakeDark(int cameraID, _VRSBool* enable, int* frameCount, int* usedFrameCount) {
    if (!enable || !frameCount || !usedFrameCount) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    // The request is capped at kMaxDarkFrames: asking for 500 passes on 100. `frameCount` itself
    // is not changed, so the caller has to read `usedFrameCount` to learn the number the camera
    // reports back.
    return vrs::LockedCall(cameraID, true, [&](VRSCamera& cam) {
        *usedFrameCount = cam.SetMakeDark(*enable == VRS_TRUE, std::min(*frameCount, kMaxDarkFrames));
        return VRS_OK;
    });
}

_VRSErrorCode VRSIsMakingDark(int cameraID, _VRSBool* isMaking) {
    if (!isMaking) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *isMaking = cam.IsMakingDark() ? VRS_TRUE : VRS_FALSE;
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetDPSHotPixThreshold(int cameraID, int* threshold, _VRSBool* isSet) {
    if (!threshold || !isSet) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, false, [&](VRSCamera& cam) {
        // A negative threshold becomes 0; converted directly, -5 would turn into 4294967291 and be
        // taken for an enormous threshold.
        cam.SetDPSHotPixThreshold(unsigned(std::max(*threshold, 0)), *isSet == VRS_TRUE);
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetDPSColdPixThreshold(int cameraID, int* threshold, _VRSBool* isSet) {
    if (!threshold || !isSet) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, false, [&](VRSCamera& cam) {
        cam.SetDPSColdPixThreshold(unsigned(*threshold), *isSet == VRS_TRUE);
        return VRS_OK;
    });
}

_VRSErrorCode VRSDPSDeadPixelNumber(int cameraID, int* deadPixelCount, int* tableSize) {
    if (!deadPixelCount || !tableSize) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    // Returns the numbers the camera already holds and does not search for dead pixels again;
    // VRSDoMakeDPS is the call that builds a table.
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *deadPixelCount = cam.dpsCount;
        *tableSize = cam.dpsTableBytes;
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetHumiAndTemp(int cameraID, float* humidity, float* temperature) {
    if (!humidity || !temperature) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        cam.GetHumidity(humidity, temperature);
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetCoolerPower(int cameraID, int power) {
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // The power is narrowed to a byte by saturation, since a plain cast would make 300 into
        // 44. The configuration table lists VRS_COOL_POWER_PERC as read-only, so this call is the
        // way to set the power by hand.
        return Result(cam.SetCoolerPower(vrs::SaturatingCast<uint8_t>(power)));
    });
}

}  // extern "C"
