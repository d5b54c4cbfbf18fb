/*
 * Wraps the SDK's per-control configuration calls for one camera ID, so callers pass plain
 * integers, doubles and booleans instead of filling a _VRSConfigValue. Nothing is cached: each
 * read goes back to the SDK, and each write hands back the SDK's code, which describe can turn
 * into log text.
 */
#include "CameraControls.h"

namespace vrs::indi {

bool CameraControls::has(_VRSConfig control) const {
    return attributes(control).has_value();
}

std::optional<_VRSConfigAttributes> CameraControls::attributes(_VRSConfig control) const {
    _VRSConfigAttributes a{};
    if (VRSGetConfigAttributesByConfigID(id_, control, &a) != VRS_OK) return std::nullopt;
    return a;
}

_VRSErrorCode CameraControls::setInt(_VRSConfig control, int64_t value) const {
    _VRSConfigValue v{};
    v.intValue = value;
    return VRSSetConfig(id_, control, v, VRS_FALSE);
}

_VRSErrorCode CameraControls::setDouble(_VRSConfig control, double value) const {
    _VRSConfigValue v{};
    v.floatValue = value;
    return VRSSetConfig(id_, control, v, VRS_FALSE);
}

_VRSErrorCode CameraControls::setBool(_VRSConfig control, bool value) const {
    _VRSConfigValue v{};
    v.boolValue = value ? VRS_TRUE : VRS_FALSE;
    return VRSSetConfig(id_, control, v, VRS_FALSE);
}

std::optional<int64_t> CameraControls::getInt(_VRSConfig control) const {
    _VRSConfigValue v{};
    // The field is picked by the getter, not by the control, so the caller must know which type a
    // control has. The empty optional keeps a failed read apart from a real 0.
    if (VRSGetConfig(id_, control, &v, nullptr) != VRS_OK) return std::nullopt;
    return v.intValue;
}

std::optional<double> CameraControls::getDouble(_VRSConfig control) const {
    _VRSConfigValue v{};
    if (VRSGetConfig(id_, control, &v, nullptr) != VRS_OK) return std::nullopt;
    return v.floatValue;
}

std::optional<bool> CameraControls::getBool(_VRSConfig control) const {
    _VRSConfigValue v{};
    if (VRSGetConfig(id_, control, &v, nullptr) != VRS_OK) return std::nullopt;
    // A value other than VRS_TRUE reads as false.
    return v.boolValue == VRS_TRUE;
}

std::string CameraControls::describe(const char* call, _VRSErrorCode rc) {
    return std::string(call) + ": " + VRSGetErrorString(rc);
}

}  // namespace vrs::indi
