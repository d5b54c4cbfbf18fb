/*
 * Maps sensor mode names to the SDK's indices and reduces three flip controls to one word. names()
 * keeps the SDK's order, so a position from find() is the index select() hands to
 * VRSSetSensorMode. Nothing is cached: each query asks the camera again, and a failed one comes
 * back as an empty list or nullopt.
 */
#include "SensorModes.h"

#include <strings.h>

#include <cstring>

#include "VRSApi.h"

namespace vrs::cli {

std::vector<std::string> SensorModes::names(int id) {
    std::vector<std::string> out;
    int count = 0;
    if (VRSGetSensorModeCount(id, &count) != VRS_OK) return out;
    for (int i = 0; i < count; ++i) {
        _VRSSensorModeInfo info;
        // One unreadable mode voids the whole list, because skipping it would shift the later
        // names off their SDK indices.
        if (VRSGetSensorModeInfo(id, i, &info) != VRS_OK) return {};
        // The bounded length copes with a name that fills its array without a terminating zero.
        out.emplace_back(info.name, strnlen(info.name, sizeof info.name));
    }
    return out;
}

std::optional<int> SensorModes::find(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (::strcasecmp(names[i].c_str(), name.c_str()) == 0) return int(i);
    return std::nullopt;
}

Status SensorModes::select(int id, const std::string& camera, const std::string& name) {
    const std::vector<std::string> modes = names(id);
    if (modes.empty()) return Status::failure("camera " + camera + " has no sensor modes: --mode " + name);
    const std::optional<int> index = find(modes, name);
    if (!index) {
        std::string list;
        for (const std::string& m : modes) list += (list.empty() ? "" : ", ") + m;
        return Status::failure("camera " + camera + " has no sensor mode \"" + name +
                               "\"; its modes: " + list);
    }
    // The failure names the mode in the camera's spelling, which may differ in case from what the
    // user typed.
    if (const _VRSErrorCode rc = VRSSetSensorMode(id, *index); rc != VRS_OK)
        return Status::sdk(("VRSSetSensorMode(" + modes[size_t(*index)] + ")").c_str(), rc);
    return Status::success();
}

std::optional<std::string> SensorModes::current(int id) {
    int index = -1;
    _VRSSensorModeInfo info;
    if (VRSGetSensorMode(id, &index) != VRS_OK || VRSGetSensorModeInfo(id, index, &info) != VRS_OK)
        return std::nullopt;
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

std::optional<std::string> SensorModes::flip(int id) {
    // Reads one switch; nullopt when either the attribute query or the read fails. Of the
    // attributes only the query's success counts.
    const auto on = [id](_VRSConfig control) -> std::optional<bool> {
        _VRSConfigAttributes attributes;
        _VRSConfigValue v{};
        if (VRSGetConfigAttributesByConfigID(id, control, &attributes) != VRS_OK ||
            VRSGetConfig(id, control, &v, nullptr) != VRS_OK)
            return std::nullopt;
        return v.boolValue == VRS_TRUE;
    };
    const auto both = on(VRS_FLIP_BOTH), horizontal = on(VRS_FLIP_HORI), vertical = on(VRS_FLIP_VERT);
    if (!both || !horizontal || !vertical) return std::nullopt;
    // Both single flips switched on amount to the same picture as the combined control, so either
    // form gives BOTH.
    if (*both || (*horizontal && *vertical)) return "BOTH";
    if (*horizontal) return "HORIZONTAL";
    if (*vertical) return "VERTICAL";
    return "NONE";
}

}  // namespace vrs::cli
