/*
 * Carries the user's image settings to an open camera through the SDK, one control at a time, and
 * reads back the result. apply() runs the sequence and returns at the first failure, with the
 * settings made before it still in the camera. Numeric controls go through fitRange(), which
 * refuses or clamps before anything is sent; bins have their own fitBin(), since they are a list
 * and not a range. regulate() uses the same range check for the cooler. No state is kept between
 * calls: everything lives in the camera and in the caller's structures.
 */
#include "CameraSetup.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "ImageFormatNames.h"
#include "NumberText.h"
#include "SensorModes.h"

namespace vrs::cli {

namespace {

// Names the control within the call, as in "VRSSetConfig(VRS_GAIN)", so the message tells which of
// many identical calls failed.
Status configFailure(const char* call, const char* name, _VRSErrorCode rc) {
    return Status::sdk((std::string(call) + "(" + name + ")").c_str(), rc);
}

bool offers(const _VRSCameraProperties& props, _VRSImageFormat format) {
    // The list ends at VRS_FORMAT_END or after eight entries, so a full list needs no end mark.
    for (int i = 0; i < 8 && props.imageFormats[i] != VRS_FORMAT_END; ++i)
        if (props.imageFormats[i] == format) return true;
    return false;
}

std::string binsOf(const _VRSCameraProperties& props) {
    std::string text;
    // A zero ends the list early; factors 1, 2 and 4 give "1, 2, 4".
    for (int i = 0; i < 8 && props.bins[i] != 0; ++i)
        text += (text.empty() ? "" : ", ") + std::to_string(props.bins[i]);
    return text;
}

// The factor used for `bin`: itself when offered, else (clamping) the largest
// offered factor below it, or the smallest.
std::optional<int> fitBin(const _VRSCameraProperties& props, int bin) {
    // Keeps the last smaller factor seen, which is the largest one as long as the camera lists
    // them in ascending order. With 1, 2, 4, a request for 3 gives 2, and a request for 0 finds
    // nothing below and gives 1.
    std::optional<int> below;
    for (int i = 0; i < 8 && props.bins[i] != 0; ++i) {
        if (props.bins[i] == bin) return bin;
        if (props.bins[i] < bin) below = props.bins[i];
    }
    if (below) return below;
    if (props.bins[0] != 0) return props.bins[0];
    // Reached only when the camera lists no factor; apply() then refuses even when clamping.
    return std::nullopt;
}

std::string unitOf(_VRSConfig control) {
    // The unit brings its own leading space, so a control without one adds nothing to the message.
    return control == VRS_EXP_SEC ? " s" : control == VRS_TARGET_TEMP ? " C" : "";
}

}  // namespace

void CameraSetup::warn(const std::string& message) {
    std::fprintf(stderr, "vrs: warning: %s\n", message.c_str());
}

_VRSImageFormat CameraSetup::nativeFormat(const _VRSCameraProperties& props) {
    // RAW8 is returned without looking it up in the list; apply() still puts the result through
    // formatRefusal().
    return props.bitDepth > 8 && offers(props, VRS_RAW16) ? VRS_RAW16 : VRS_RAW8;
}

std::optional<std::string> CameraSetup::formatRefusal(const _VRSCameraProperties& props,
                                                      _VRSImageFormat format) {
    if (offers(props, format)) return std::nullopt;
    // Tested before the general message, so a monochrome camera gets the reason and not just a
    // refusal.
    if (format == VRS_RGB24 && props.isColor != VRS_TRUE) return std::string("RGB24 needs a colour camera");
    return std::string(client::ImageFormatNames::formatName(format)) + " is not a format of the " +
           props.modelName;
}

bool CameraSetup::hasControl(int cameraId, _VRSConfig control) {
    _VRSConfigAttributes attributes;
    // The attributes are thrown away, and any error counts as not having the control.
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

// `option` must start with two dashes: the first message skips them to turn "--gain" into "gain",
// while the others print it whole.
Status CameraSetup::fitRange(int cameraId, _VRSConfig control, const char* option, bool clamp,
                             double& value) {
    _VRSConfigAttributes a;
    if (const _VRSErrorCode rc = VRSGetConfigAttributesByConfigID(cameraId, control, &a); rc != VRS_OK)
        return Status::failure(std::string("this camera has no ") + (option + 2) + " control");
    // The control's value type decides which member holds the limits; whole-number limits are
    // widened to double so that one comparison serves both kinds.
    const bool isDouble = a.valueType == VRS_VALUE_DOUBLE;
    const double low = isDouble ? a.minValue.floatValue : double(a.minValue.intValue);
    const double high = isDouble ? a.maxValue.floatValue : double(a.maxValue.intValue);
    // Both ends belong to the range.
    if (value >= low && value <= high) return Status::success();
    const std::string unit = unitOf(control);
    const std::string range = NumberText::range(low, high) + unit;
    const std::string given = std::string(option) + " " + NumberText::format(value) + unit;
    if (!clamp)
        return Status::failure(given + " is outside the camera's range, " + range +
                               " (--clamp uses the nearest)");
    // With a range of 0 to 600, 700 becomes 600 and -5 becomes 0. The warning's text was built
    // beforehand, so it still shows the value as given.
    value = value < low ? low : high;
    warn(given + " is outside the camera's range, " + range + ": using " + NumberText::format(value) + unit);
    return Status::success();
}

Status CameraSetup::regulate(int id, const _VRSCameraProperties& props, const char* option, bool clamp,
                             double& target) {
    if (props.hasCooler != VRS_TRUE)
        return Status::failure("camera " + std::to_string(id) + " (" + props.modelName + ") has no cooler");
    if (Status st = fitRange(id, VRS_TARGET_TEMP, option, clamp, target); !st.ok()) return st;
    // Rounding follows the range check, so between whole-degree limits the result stays in range.
    // Halves go away from zero: -10.4 becomes -10, and -10.5 becomes -11.
    if (const double whole = std::round(target); whole != target) {
        warn("the camera regulates to whole degrees: using " + NumberText::format(whole) + " C");
        target = whole;
    }
    // The set point is written before the cooler is switched on, so that cooling does not start
    // towards an earlier target.
    if (Status st = setInt(id, VRS_TARGET_TEMP, "VRS_TARGET_TEMP", int64_t(target)); !st.ok()) return st;
    _VRSConfigValue on{};
    on.boolValue = VRS_TRUE;
    if (const _VRSErrorCode rc = VRSSetConfig(id, VRS_COOLER_ON, on, VRS_FALSE); rc != VRS_OK)
        return Status::sdk("VRSSetConfig(VRS_COOLER_ON)", rc);
    return Status::success();
}

Status CameraSetup::apply(int id, const _VRSCameraProperties& props, const ImageSettings& s,
                          AppliedSettings& applied) {
    const std::string camera = std::to_string(id) + " (" + props.modelName + ")";
    // The mode decides the sensor's readout, which the geometry below is set within.
    if (s.mode)
        if (Status st = SensorModes::select(id, camera, *s.mode); !st.ok()) return st;
    // The format is set even when the user gave none, so a format left from earlier use does not
    // carry over.
    const _VRSImageFormat format = s.format.value_or(nativeFormat(props));
    if (const auto refusal = formatRefusal(props, format)) return Status::failure(*refusal);
    if (const _VRSErrorCode rc = VRSSetImageFormat(id, format); rc != VRS_OK)
        return Status::sdk("VRSSetImageFormat", rc);
    // Without the option the control is not written at all, so whatever the camera has stays.
    if (s.hardwareBin) {
        if (props.hasHardwareBin != VRS_TRUE)
            return Status::failure("camera " + camera + " cannot bin in its sensor: --hardware-bin");
        _VRSConfigValue on{};
        on.boolValue = VRS_TRUE;
        if (const _VRSErrorCode rc = VRSSetConfig(id, VRS_HARDWARE_BIN, on, VRS_FALSE); rc != VRS_OK)
            return configFailure("VRSSetConfig", "VRS_HARDWARE_BIN", rc);
    }
    if (s.bin) {
        const std::optional<int> bin = fitBin(props, *s.bin);
        // With factors 1, 2, 4, --bin 3 is refused here, while with --clamp it goes on as 2 with a
        // warning.
        if (!bin || (*bin != *s.bin && !s.clamp))
            return Status::failure("--bin " + std::to_string(*s.bin) +
                                   " is not a bin of this camera, which has " + binsOf(props) +
                                   " (--clamp uses the nearest below)");
        if (*bin != *s.bin)
            warn("--bin " + std::to_string(*s.bin) + " is not a bin of this camera, which has " +
                 binsOf(props) + ": using " + std::to_string(*bin));
        if (const _VRSErrorCode rc = VRSSetImageBin(id, *bin); rc != VRS_OK)
            return Status::sdk("VRSSetImageBin", rc);
    }
    if (s.roi) {
        // A size change recentres the region, so the start comes second.
        if (const _VRSErrorCode rc = VRSSetImageSize(id, s.roi->width, s.roi->height); rc != VRS_OK)
            return Status::sdk("VRSSetImageSize", rc);
        if (const _VRSErrorCode rc = VRSSetImageStartPos(id, s.roi->x, s.roi->y); rc != VRS_OK)
            return Status::sdk("VRSSetImageStartPos", rc);
    }
    if (s.gain) {
        // A copy, because fitRange() changes its argument in place and the settings are const.
        double gain = *s.gain;
        if (Status st = fitRange(id, VRS_GAIN, "--gain", s.clamp, gain); !st.ok()) return st;
        if (Status st = setInt(id, VRS_GAIN, "VRS_GAIN", int64_t(gain)); !st.ok()) return st;
    }
    if (s.offset) {
        double offset = *s.offset;
        if (Status st = fitRange(id, VRS_OFFSET, "--offset", s.clamp, offset); !st.ok()) return st;
        if (Status st = setInt(id, VRS_OFFSET, "VRS_OFFSET", int64_t(offset)); !st.ok()) return st;
    }
    if (s.exposureSeconds) {
        _VRSConfigValue v{};
        v.floatValue = *s.exposureSeconds;
        // fitRange() works directly on the member that is sent next, so a clamped exposure needs
        // no copying back.
        if (Status st = fitRange(id, VRS_EXP_SEC, "--exposure", s.clamp, v.floatValue); !st.ok()) return st;
        if (const _VRSErrorCode rc = VRSSetConfig(id, VRS_EXP_SEC, v, VRS_FALSE); rc != VRS_OK)
            return configFailure("VRSSetConfig", "VRS_EXP_SEC", rc);
    }
    // Read only after every setting is in, since a later one may change what an earlier one gave.
    if (Status st = readBack(id, applied); !st.ok()) return st;
    if (s.roi && (s.roi->x != applied.startX || s.roi->y != applied.startY || s.roi->width != applied.width ||
                  s.roi->height != applied.height)) {
        // Large enough for the worst case: eight ints of at most 11 characters, 64 characters of
        // fixed text and the terminator make 153.
        char text[160];
        std::snprintf(text, sizeof text,
                      "the region %d,%d,%d,%d became %d,%d,%d,%d to fit the sensor's alignment and size",
                      s.roi->x, s.roi->y, s.roi->width, s.roi->height, applied.startX, applied.startY,
                      applied.width, applied.height);
        warn(text);
    }
    return Status::success();
}

// Fields are filled one by one, so after a failure `a` holds a mix of new and earlier values.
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
    // A missing offset control is no error: the field stays as the caller passed it, unset in a
    // fresh structure. Gain and exposure, in contrast, must be readable.
    if (hasControl(id, VRS_OFFSET)) {
        if (Status st = getValue(id, VRS_OFFSET, "VRS_OFFSET", v); !st.ok()) return st;
        a.offset = long(v.intValue);
    }
    if (Status st = getValue(id, VRS_EXP_SEC, "VRS_EXP_SEC", v); !st.ok()) return st;
    // `v` is reused between controls; gain and offset are taken from its integer member, the
    // exposure from its floating one.
    a.exposureSeconds = v.floatValue;
    a.modeName = SensorModes::current(id);
    a.flip = SensorModes::flip(id);
    return Status::success();
}

}  // namespace vrs::cli
