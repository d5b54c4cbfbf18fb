#include "CameraSetup.h"

#include <string>

namespace vrs::cli {

namespace {

Status configFailure(const char* call, const char* name, _VRSErrorCode rc) {
    return Status::sdk((std::string(call) + "(" + name + ")").c_str(), rc);
}

}  // namespace

bool CameraSetup::hasControl(int cameraId, _VRSConfig control) {
    _VRSConfigAttributes attributes;
    return VRSGetConfigAttributesByConfigID(cameraId, control, &attributes) == VRS_OK;
}

Status CameraSetup::setInt(int cameraId, _VRSConfig control, const char* name, int64_t value) {
    _VRSConfigValue v{};
    v.intValue = value;
    if (const _VRSErrorCode rc = VRSSetConfig(cameraId, control, v, VRS_FALSE); rc != VRS_OK)
        return configFailure("VRSSetConfig", name, rc);
    return Status::success();
}

Status CameraSetup::getValue(int cameraId, _VRSConfig control, const char* name, _VRSConfigValue& value) {
    if (const _VRSErrorCode rc = VRSGetConfig(cameraId, control, &value, nullptr); rc != VRS_OK)
        return configFailure("VRSGetConfig", name, rc);
    return Status::success();
}

Status CameraSetup::apply(int id, const ImageSettings& s, AppliedSettings& applied) {
    if (s.format)
        if (const _VRSErrorCode rc = VRSSetImageFormat(id, *s.format); rc != VRS_OK)
            return Status::sdk("VRSSetImageFormat", rc);
    if (s.bin)
        if (const _VRSErrorCode rc = VRSSetImageBin(id, *s.bin); rc != VRS_OK)
            return Status::sdk("VRSSetImageBin", rc);
    if (s.roi) {
        // A size change recentres the region, so the start comes second.
        if (const _VRSErrorCode rc = VRSSetImageSize(id, s.roi->width, s.roi->height); rc != VRS_OK)
            return Status::sdk("VRSSetImageSize", rc);
        if (const _VRSErrorCode rc = VRSSetImageStartPos(id, s.roi->x, s.roi->y); rc != VRS_OK)
            return Status::sdk("VRSSetImageStartPos", rc);
    }
    if (s.gain)
        if (Status st = setInt(id, VRS_GAIN, "VRS_GAIN", *s.gain); !st.ok()) return st;
    if (s.offset)
        if (Status st = setInt(id, VRS_OFFSET, "VRS_OFFSET", *s.offset); !st.ok()) return st;
    if (s.exposureSeconds) {
        _VRSConfigValue v{};
        v.floatValue = *s.exposureSeconds;
        if (const _VRSErrorCode rc = VRSSetConfig(id, VRS_EXP_SEC, v, VRS_FALSE); rc != VRS_OK)
            return configFailure("VRSSetConfig", "VRS_EXP_SEC", rc);
    }
    return readBack(id, applied);
}

Status CameraSetup::readBack(int id, AppliedSettings& a) {
    if (const _VRSErrorCode rc = VRSGetImageFormat(id, &a.format); rc != VRS_OK)
        return Status::sdk("VRSGetImageFormat", rc);
    if (const _VRSErrorCode rc = VRSGetImageBin(id, &a.bin); rc != VRS_OK)
        return Status::sdk("VRSGetImageBin", rc);
    if (const _VRSErrorCode rc = VRSGetImageSize(id, &a.width, &a.height); rc != VRS_OK)
        return Status::sdk("VRSGetImageSize", rc);
    if (const _VRSErrorCode rc = VRSGetImageStartPos(id, &a.startX, &a.startY); rc != VRS_OK)
        return Status::sdk("VRSGetImageStartPos", rc);
    _VRSConfigValue v{};
    if (Status st = getValue(id, VRS_GAIN, "VRS_GAIN", v); !st.ok()) return st;
    a.gain = long(v.intValue);
    if (hasControl(id, VRS_OFFSET)) {
        if (Status st = getValue(id, VRS_OFFSET, "VRS_OFFSET", v); !st.ok()) return st;
        a.offset = long(v.intValue);
    }
    if (Status st = getValue(id, VRS_EXP_SEC, "VRS_EXP_SEC", v); !st.ok()) return st;
    a.exposureSeconds = v.floatValue;
    return Status::success();
}

}  // namespace vrs::cli
