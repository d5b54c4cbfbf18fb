// Applies image settings to an open camera in the order the camera needs them
// (format, bin, size then start, gain, offset, exposure), and reads back what the
// camera made of them: it aligns and clamps rather than refuses.
#pragma once

#include <optional>

#include "ImageSettings.h"
#include "Status.h"

namespace vrs::cli {

struct AppliedSettings {
    _VRSImageFormat format = VRS_RAW8;
    int bin = 1;
    int width = 0;
    int height = 0;
    int startX = 0;
    int startY = 0;
    std::optional<long> gain;
    std::optional<long> offset;
    double exposureSeconds = 0;
};

class CameraSetup {
  public:
    static Status apply(int cameraId, const ImageSettings& settings, AppliedSettings& applied);
    static Status readBack(int cameraId, AppliedSettings& applied);

    static bool hasControl(int cameraId, _VRSConfig control);
    static Status setInt(int cameraId, _VRSConfig control, const char* name, int64_t value);
    static Status getValue(int cameraId, _VRSConfig control, const char* name, _VRSConfigValue& value);
};

}  // namespace vrs::cli
