/*
 * Maps a format name typed in any letter case to the SDK's value; other text, empty text included,
 * gives nullopt and leaves the message to the caller.
 */
#include "ImageSettings.h"

#include <algorithm>
#include <cctype>

namespace vrs::cli {

std::optional<_VRSImageFormat> ImageSettings::parseFormat(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower == "raw8") return VRS_RAW8;
    if (lower == "raw16") return VRS_RAW16;
    if (lower == "rgb24") return VRS_RGB24;
    if (lower == "mono8") return VRS_MONO8;
    return std::nullopt;
}

}  // namespace vrs::cli
