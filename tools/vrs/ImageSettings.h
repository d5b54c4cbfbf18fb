// What a capture or a video run asks of the camera; unset fields keep the camera's
// value, except the format, which defaults to the camera's native depth.
#pragma once

#include <optional>
#include <string>

#include "Roi.h"
#include "VRSApi.h"

namespace vrs::cli {

struct ImageSettings {
    std::optional<_VRSImageFormat> format;
    std::optional<int> bin;
    std::optional<Roi> roi;
    std::optional<int> gain;
    std::optional<int> offset;
    std::optional<double> exposureSeconds;
    std::optional<std::string> mode;  // a sensor mode's name, any case
    bool hardwareBin = false;         // bin in the sensor, where the camera can
    // Out-of-range values are brought into range (with a warning) instead of refused.
    bool clamp = false;

    // "raw8", "raw16", "rgb24", "mono8" (any case).
    static std::optional<_VRSImageFormat> parseFormat(const std::string& text);
};

}  // namespace vrs::cli
