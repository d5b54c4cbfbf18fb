// Applies image settings to an open camera in the order the camera needs them
// (sensor mode, format, hardware bin, bin, size then start, gain, offset, exposure),
// and reads back what the
// camera made of them. The camera itself aligns and clamps silently; here a value
// outside its range is refused with the range (or, asked to clamp, brought into
// range with a warning naming the value used), and a region the camera moved or
// aligned is reported.
#pragma once

#include <optional>
#include <string>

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
    std::optional<std::string> modeName;  // on cameras with sensor modes
    std::optional<std::string> flip;
};

class CameraSetup {
  public:
    static Status apply(int cameraId, const _VRSCameraProperties& props, const ImageSettings& settings,
                        AppliedSettings& applied);
    static Status readBack(int cameraId, AppliedSettings& applied);

    // RAW16 on a camera deeper than 8 bits that offers it, else RAW8.
    static _VRSImageFormat nativeFormat(const _VRSCameraProperties& props);
    // Why the camera cannot deliver `format`, or nullopt when it can.
    static std::optional<std::string> formatRefusal(const _VRSCameraProperties& props,
                                                    _VRSImageFormat format);

    static bool hasControl(int cameraId, _VRSConfig control);
    static Status setInt(int cameraId, _VRSConfig control, const char* name, int64_t value);
    static Status getValue(int cameraId, _VRSConfig control, const char* name, _VRSConfigValue& value);
    // Checks `value` against the control's range: unchanged when inside, the nearest
    // end when outside and `clamp`, otherwise a refusal naming `option` and the range.
    static Status fitRange(int cameraId, _VRSConfig control, const char* option, bool clamp, double& value);

    // Turns the cooler on at `target` (checked as fitRange does, and rounded to the
    // whole degrees the camera regulates to); `target` becomes the set point used.
    static Status regulate(int cameraId, const _VRSCameraProperties& props, const char* option, bool clamp,
                           double& target);

    static void warn(const std::string& message);
};

}  // namespace vrs::cli
