/*
 * Turns the text a user typed into one camera's properties, trying it as an identifier first and
 * then as a serial against each listed camera.
 */
#include "CameraSelector.h"

#include <strings.h>

#include <cstring>

namespace vrs::cli {

std::optional<int> CameraSelector::identifierOf(const std::string& text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // At most two digits get here, so value cannot overflow: "07" gives 7, "15" gives 15, and
        // "16" is turned away below.
        value = value * 10 + (c - '0');
    }
    if (value > 15) return std::nullopt;
    return value;
}

Status CameraSelector::resolve(const std::string& text, _VRSCameraProperties& props) {
    const int count = VRSGetCameraCount();
    const std::optional<int> id = identifierOf(text);
    _VRSErrorCode byIdResult = VRS_OK;
    if (id) {
        byIdResult = VRSGetCameraPropertiesByID(*id, &props);
        // A number that names no listed camera is not yet an error: it falls through to the
        // serials.
        if (byIdResult == VRS_OK) return Status::success();
    }
    for (int i = 0; i < count; ++i) {
        _VRSCameraProperties candidate;
        if (VRSGetCameraProperties(i, &candidate) != VRS_OK) continue;
        // Serials are printed in capitals and typed in any case.
        if (::strncasecmp(candidate.serialNumber, text.c_str(), sizeof candidate.serialNumber) == 0 &&
            text.size() < sizeof candidate.serialNumber) {
            // The length check matters because strncasecmp compares no further than the field, so
            // a longer text could match on its beginning alone.
            props = candidate;
            return Status::success();
        }
    }
    return Status::failure("camera " + text + " not found: " + std::to_string(count) +
                           (count == 1 ? " camera" : " cameras") + " listed");
}

}  // namespace vrs::cli
