// FITS keys and the extended readout setting (the gain presets).
#include "X2Camera.h"
#include "x2/X2MutexLocker.h"

namespace {

// Goes into the comment of a key whose value cannot be read, so that its 0 or empty text is not
// mistaken for a reading.
constexpr const char* kNotAvailable = "not available";
constexpr const char* kBayerComment = "Bayer pattern to use to decode color image";

}  // namespace

int X2Camera::countOfIntegerFields(int& count) {
    // Must reach past the highest index valueForIntegerField answers, which is 5; a smaller count
    // would hide BLACK-OFFSET from a host that counts up from 0.
    count = 6;
    return 0;
}

int X2Camera::countOfDoubleFields(int& count) {
    count = 0;
    return 0;
}

int X2Camera::countOfStringFields(int& count) {
    // Must equal the number of entries in kKeys.
    count = 4;
    return 0;
}

int X2Camera::valueForDoubleField(int /*index*/, BasicStringInterface& key, BasicStringInterface& comment,
                                  double& value) {
    // With a count of zero no index is valid, so whatever is asked for gets a blank key.
    key = "";
    comment = "";
    value = 0;
    return 0;
}

// A control the camera lacks is a key without a value, not a failure of the call.
int X2Camera::valueForIntegerField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                   int& value) {
    X2MutexLocker lock(mutex.get());
    long min = 0, max = 0, current = 0;
    bool isAuto = false;
    // The starting value covers the unlinked case: the getter is skipped and the key ends up
    // marked as not available, just as when the camera lacks the control.
    int result = VALUE_NOT_AVAILABLE;
    switch (index) {
        case 0:
            key = "GAIN";
            if (linked) result = camera.getGain(min, max, current);
            break;
        case 2:
            key = "R-WB";
            if (linked) result = camera.getWB_R(min, max, current, isAuto);
            break;
        case 3:
            key = "G-WB";
            if (linked) result = camera.getWB_G(min, max, current, isAuto);
            break;
        case 4:
            key = "B-WB";
            if (linked) result = camera.getWB_B(min, max, current, isAuto);
            break;
        case 5:
            key = "BLACK-OFFSET";
            if (linked) result = camera.getOffset(min, max, current);
            break;
        default:
            return 0;
    }
    if (result != 0) {
        comment = kNotAvailable;
        value = 0;
    } else {
        comment = "";
        value = static_cast<int>(current);
    }
    return 0;
}

int X2Camera::valueForStringField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                  BasicStringInterface& value) {
    X2MutexLocker lock(mutex.get());
    if (index < 0 || index > 3) return 0;
    static constexpr const char* kKeys[] = {"DEBAYER", "BAYERPAT", "FLIP", "SENSOR_MODE"};
    key = kKeys[index];
    if (!linked) {
        comment = kNotAvailable;
        value = "";
        return 0;
    }

    if (index == 3) {
        std::string name;
        int mode = 0;
        if (camera.getCurentSensorMode(name, mode) == 0) {
            comment = "";
            value = name.c_str();
        } else {
            comment = kNotAvailable;
            value = "";
        }
        return 0;
    }
    if (index == 2) {
        std::string flip;
        camera.getFlip(flip);
        comment = "";
        value = flip.c_str();
        return 0;
    }

    // The pattern of the pixels the host is handed, from the camera's own account of
    // its binning, flips and the subframe's start: a mosaic binned per colour keeps
    // its pattern, and only binning to grey leaves "MONO".
    std::string text = "MONO";
    camera.getBayerPattern(text);
    comment = kBayerComment;
    value = text.c_str();
    return 0;
}

int X2Camera::CCGetExtendedSettingName(int /*camera*/, CCD /*ccd*/, BasicStringInterface& name) {
    name = "Gain";
    return 0;
}

// The preset list is the wrapper's and is rebuilt by a link; it is read under the
// lock, and only while linked, when it belongs to the camera in use.
int X2Camera::CCGetExtendedValueCount(int /*camera*/, CCD /*ccd*/, int& count) {
    X2MutexLocker lock(mutex.get());
    const int presets = camera.getNbGainInList();
    // An unlinked camera, an unavailable list and an empty one all give 0, which leaves the host
    // no preset to offer.
    count = linked && presets != VALUE_NOT_AVAILABLE && presets > 0 ? presets : 0;
    return 0;
}

int X2Camera::CCGetExtendedValueName(int /*camera*/, CCD /*ccd*/, int index, BasicStringInterface& name) {
    X2MutexLocker lock(mutex.get());
    // The sign is tested before the cast, since -1 would become a very large index. Keeping the
    // label in a local string keeps its characters alive while name is assigned.
    const std::string label =
        linked && index >= 0 ? camera.getGainLabelFromListAtIndex(static_cast<unsigned>(index)) : "N/A";
    name = label.c_str();
    return 0;
}
