// The configuration controls: one generic setter and getter over a table of
// controls, of which each camera offers those its capabilities allow.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "SaturatingCast.h"
#include "VRSApi.h"
#include "VRSCallFrame.h"

namespace {

// Lists, reads and sets camera controls that callers name by id. A fixed table holds what is the
// same for all cameras (text, value type, writability), while ControlList and RangeOf work out
// from the camera's own fields which controls it offers and within what limits. Calls that need a
// camera do their work in a lambda to which vrs::UnlockedCall passes it. Setting runs through
// SetConfigValue into Apply and getting runs through Read, so those two switches must agree on
// units and polarity. The table is indexed by id, so an id that comes from a caller must pass
// IsValidConfig before any lookup.
struct ControlRow {
    _VRSConfig id;
    const char* name;
    const char* description;
    _VRSValueType type;
    bool writable;
};

// Rows are found by position, as kControls[id], so each row must stand at the numeric value of its
// id. A row inserted or moved out of place would give other controls the wrong name, type and
// writability. The size 32 is repeated in IsValidConfig and has to change together with it.
constexpr ControlRow kControls[32] = {
    {VRS_EXPOSURE, "Exposure", "exposure duration(microsecond(us))", VRS_VALUE_INT, true},
    {VRS_GAIN, "Gain", "gain", VRS_VALUE_INT, true},
    {VRS_HARDWARE_BIN, "HardwareBin", "support hardware bin?", VRS_VALUE_BOOL, true},
    {VRS_TEMPERATURE, "Temperature", "sensor temperature(degrees celsius)", VRS_VALUE_DOUBLE, false},
    {VRS_WB_R, "WB_R", "white balance: red pixels", VRS_VALUE_INT, true},
    {VRS_WB_G, "WB_G", "white balance: green pixels", VRS_VALUE_INT, true},
    {VRS_WB_B, "WB_B", "white balance: blue pixels", VRS_VALUE_INT, true},
    {VRS_OFFSET, "Offset", "offset", VRS_VALUE_INT, true},
    {VRS_AUTOEXP_MAX_GAIN, "AutoExpMaxGain", "maximum gain value when gain is automatic", VRS_VALUE_INT,
     true},
    {VRS_AUTOEXP_MAX_EXP_MS, "AutoExpMaxExpMS", "maximum exposure value(ms) when exposure is automatic",
     VRS_VALUE_INT, true},
    {VRS_AUTOEXP_TARGET_BRIGHTNESS, "AutoExpTargetBrightness",
     "target brightness value when exposure is automatic", VRS_VALUE_INT, true},
    {VRS_GUIDE_NORTH, "Guide North", "set and get guide north status(has ST4 port only)", VRS_VALUE_BOOL,
     true},
    {VRS_GUIDE_SOUTH, "Guide South", "set and get guide south status(has ST4 port only)", VRS_VALUE_BOOL,
     true},
    {VRS_GUIDE_EAST, "Guide East", "set and get guide east status(has ST4 port only)", VRS_VALUE_BOOL, true},
    {VRS_GUIDE_WEST, "Guide West", "set and get guide west status(has ST4 port only)", VRS_VALUE_BOOL, true},
    {VRS_E_PER_ADU, "e/ADU", "e/ADU", VRS_VALUE_DOUBLE, false},
    {VRS_COOL_POWER_PERC, "CoolPowerPerc", "percentage of cooler power", VRS_VALUE_INT, false},
    {VRS_TARGET_TEMP, "TargetTemp", "target temperature", VRS_VALUE_INT, true},
    {VRS_COOLER_ON, "CoolerOn", "turn on/off cooler", VRS_VALUE_BOOL, true},
    {VRS_LENS_HEATER, "LensHeater", "turn on/off lens heater", VRS_VALUE_BOOL, false},
    {VRS_LENS_HEATER_POWER_PERC, "LensHeaterPowerPerc", "percentage of lens heater power", VRS_VALUE_INT,
     true},
    {VRS_FAN_POWER_PERC, "FanPowerPerc", "percentage of radiator fan power", VRS_VALUE_INT, true},
    {VRS_FLIP_NONE, "Flip None", "the image is not flipped", VRS_VALUE_BOOL, true},
    {VRS_FLIP_HORI, "Flip Hori", "flip the image horizontally", VRS_VALUE_BOOL, true},
    {VRS_FLIP_VERT, "Flip Vert", "flip the image vertically", VRS_VALUE_BOOL, true},
    {VRS_FLIP_BOTH, "Flip Both", "flip the image horizontally and vertically", VRS_VALUE_BOOL, true},
    {VRS_FRAME_LIMIT, "FrameLimit", "frame rate limit", VRS_VALUE_INT, true},
    {VRS_HQI, "HQI", "high quality image", VRS_VALUE_BOOL, true},
    {VRS_USB_BANDWIDTH_LIMIT, "USBBandWidthLimit", "USB bandwidth limit", VRS_VALUE_INT, true},
    {VRS_PIXELS_BINNING_SUM, "Pixels Binning Sum", "take the sum of pixels after binning", VRS_VALUE_BOOL,
     true},
    {VRS_MONO_BIN, "Mono Bin", "pixel binning will use neighbour pixels", VRS_VALUE_BOOL, true},
    {VRS_EXP_SEC, "Exp", "exposure duration(second(s))", VRS_VALUE_DOUBLE, true},
};

// The conversion to unsigned covers both ends with one comparison: -1 becomes 4294967295 and fails
// just as 32 does, while 0 to 31 pass.
bool IsValidConfig(_VRSConfig id) {
    return unsigned(id) < 32u;
}

// The controls a camera offers, in list order.
std::vector<_VRSConfig> ControlList(const VRSCamera& cam) {
    // The order here is the index order of VRSGetConfigAttributes, and the size is what
    // VRSGetConfigsCount reports. Indices differ between cameras: VRS_AUTOEXP_MAX_GAIN has index 2
    // on a mono camera without offset, but index 7 on a colour camera with one (2 basic, 4 colour,
    // 1 offset). Twelve controls are added without a condition.
    std::vector<_VRSConfig> list{VRS_EXPOSURE, VRS_GAIN};
    auto add = [&](std::initializer_list<_VRSConfig> ids) { list.insert(list.end(), ids); };
    if (cam.isColor) add({VRS_WB_R, VRS_WB_G, VRS_WB_B, VRS_MONO_BIN});
    if (cam.hasOffset) add({VRS_OFFSET});
    add({VRS_AUTOEXP_MAX_GAIN, VRS_AUTOEXP_MAX_EXP_MS, VRS_AUTOEXP_TARGET_BRIGHTNESS});
    if (cam.hasHardwareBin) add({VRS_HARDWARE_BIN});
    if (cam.hasTempSensor) add({VRS_TEMPERATURE});
    if (cam.hasCooler) add({VRS_COOL_POWER_PERC, VRS_TARGET_TEMP, VRS_COOLER_ON, VRS_FAN_POWER_PERC});
    if (cam.hasLensHeater) add({VRS_LENS_HEATER, VRS_LENS_HEATER_POWER_PERC});
    if (cam.hasST4Port) add({VRS_GUIDE_NORTH, VRS_GUIDE_SOUTH, VRS_GUIDE_EAST, VRS_GUIDE_WEST});
    add({VRS_E_PER_ADU, VRS_FLIP_NONE, VRS_FLIP_HORI, VRS_FLIP_VERT, VRS_FLIP_BOTH});
    if (cam.isFrameRateLimitSupported) add({VRS_FRAME_LIMIT});
    // Offered just where there is no frame memory. The control is the inverse of
    // problematicImgInsertEn, which both Apply and Read have to respect.
    if (!cam.hasFrameMemory) add({VRS_HQI});
    if (cam.isUsbBwLimitSupported) add({VRS_USB_BANDWIDTH_LIMIT});
    add({VRS_PIXELS_BINNING_SUM, VRS_EXP_SEC});
    return list;
}

// Like Double and Bool below, this fills only the member that fits the control's type. Whoever
// reads the result must go by the valueType in the table, since reading another member gives a
// meaningless number.
_VRSConfigValue Int(int64_t v) {
    _VRSConfigValue c{};
    c.intValue = v;
    return c;
}
// intValue is signed, so a count keeps its value up to 9223372036854775807; the casts at the call
// sites keep 32-bit quantities far below that.
_VRSConfigValue Unsigned(uint64_t v) {
    return Int(int64_t(v));
}
_VRSConfigValue Double(double v) {
    _VRSConfigValue c{};
    c.floatValue = v;
    return c;
}
_VRSConfigValue Bool(bool v) {
    _VRSConfigValue c{};
    c.boolValue = v ? VRS_TRUE : VRS_FALSE;
    return c;
}

// Limits, default and automatic support of one control on one camera, as reported to the caller.
// They are descriptive: Apply does not compare a value with them, apart from the upper end of
// VRS_EXPOSURE, and leaves limiting to the camera's setters.
struct Range {
    _VRSConfigValue min, max, def;
    bool autoSupported;
};

// Reads the limits from the camera on each call, so they follow its present fields. The values
// must be built with the helper that matches the type in kControls (Int or Unsigned, Double,
// Bool), because the caller picks the member by that type.
Range RangeOf(const VRSCamera& c, _VRSConfig id) {
    const Range boolRange{Bool(false), Bool(true), Bool(false), false};
    switch (id) {
        case VRS_EXPOSURE:
            // The microsecond control ends at exposureMaxIntControl, whereas VRS_EXP_SEC below
            // goes up to exposureMax. Apply caps at the same field, so the reported and the
            // enforced maximum have to change together.
            return {Unsigned(c.exposureMin), Unsigned(c.exposureMaxIntControl), Unsigned(c.exposureDefault),
                    bool(c.isExpAutoSupported)};
        case VRS_GAIN:
            // The step through uint32_t keeps the reported number within 0 to 4294967295, the same
            // width in which Apply passes the gain to its setter.
            return {Unsigned(uint32_t(c.gainMin)), Unsigned(uint32_t(c.gainMax)),
                    Unsigned(uint32_t(c.gainDefault)), bool(c.isGainAutoSupported)};
        case VRS_TEMPERATURE:
            return {Double(-50.0), Double(100.0), Double(0.0), false};
        case VRS_WB_R:
        case VRS_WB_G:
        case VRS_WB_B: {
            const int32_t def =
                id == VRS_WB_R ? c.wbDefaultR : (id == VRS_WB_G ? c.wbDefaultG : c.wbDefaultB);
            return {Int(c.wbMin), Int(c.wbMax), Int(def), bool(c.isWBSupported)};
        }
        case VRS_OFFSET:
            return {Unsigned(uint32_t(c.offsetMin)), Unsigned(uint32_t(c.offsetMax)),
                    Unsigned(uint32_t(c.offsetDefault)), bool(c.isOffsetAutoSupported)};
        case VRS_AUTOEXP_MAX_GAIN:
            // The ceiling for automatic gain stops at gainLowestReadNoise and not at gainMax. That
            // value is also the default, matching what InitCameraParameters puts into autoMaxGain.
            return {Unsigned(uint32_t(c.gainMin)), Unsigned(uint32_t(c.gainLowestReadNoise)),
                    Unsigned(uint32_t(c.gainLowestReadNoise)), false};
        case VRS_AUTOEXP_MAX_EXP_MS:
            return {Unsigned(c.autoMaxExpMin), Unsigned(c.autoMaxExpMax), Unsigned(c.autoMaxExpDefault),
                    false};
        case VRS_AUTOEXP_TARGET_BRIGHTNESS:
            return {Unsigned(c.targetBrightnessMin), Unsigned(c.targetBrightnessMax),
                    Unsigned(c.targetBrightnessDefault), false};
        case VRS_E_PER_ADU:
            // The default is the factor at minimum gain. The current reading comes from GetEGain
            // and falls as the gain rises.
            return {Double(0.0), Double(10.0), Double(double(c.ePerAduAtMinGain)), false};
        case VRS_COOL_POWER_PERC:
            return {Unsigned(c.coolerPowerMin), Unsigned(c.coolerPowerMax), Unsigned(c.coolerPowerDefault),
                    false};
        case VRS_TARGET_TEMP:
            return {Int(c.targetTempMin), Int(c.targetTempMax), Int(c.targetTempDefault), false};
        case VRS_LENS_HEATER_POWER_PERC:
            return {Unsigned(c.lensHeaterPowerMin), Unsigned(c.lensHeaterPowerMax),
                    Unsigned(c.lensHeaterPowerDefault), false};
        case VRS_FAN_POWER_PERC:
            return {Unsigned(c.fanPowerMin), Unsigned(c.fanPowerMax), Unsigned(c.fanPowerDefault), false};
        case VRS_FLIP_NONE:
            // The one flip control that is on by default, because a freshly initialised camera has
            // both mirror flags cleared.
            return {Bool(false), Bool(true), Bool(true), false};
        case VRS_FRAME_LIMIT:
            return {Unsigned(c.frameRateLimitMin), Unsigned(c.frameRateLimitMax),
                    Unsigned(c.frameRateLimitDefault), false};
        case VRS_USB_BANDWIDTH_LIMIT:
            return {Unsigned(c.usbBwLimitMin), Unsigned(c.usbBwLimitMax), Unsigned(c.usbBwLimitDefault),
                    false};
        case VRS_EXP_SEC:
            // The same microsecond fields as the integer control, divided into seconds: an
            // exposureMin of 32 is reported as 0.000032.
            return {Double(double(c.exposureMin) / 1000000.0), Double(double(c.exposureMax) / 1000000.0),
                    Double(double(c.exposureDefault) / 1000000.0), bool(c.isExpAutoSupported)};
        // Takes the on/off controls without a case of their own: off to on, off by default, no
        // automatic mode. A new numeric control needs its own case, or it would be described with
        // these boolean limits.
        default:
            return boolRange;
    }
}

// Searches the list that enumeration uses, so a control can be read or set by id exactly when it
// can also be found by index. A capability condition therefore belongs in ControlList and nowhere
// else.
bool Offers(const VRSCamera& cam, _VRSConfig id) {
    for (const _VRSConfig c : ControlList(cam))
        if (c == id) return true;
    return false;
}

// The caller must already have made sure that `id` is inside the table and offered by this camera;
// nothing is checked here.
void FillAttributes(const VRSCamera& cam, _VRSConfig id, _VRSConfigAttributes* a) {
    const ControlRow& row = kControls[id];
    const Range range = RangeOf(cam, id);
    a->configID = id;
    a->isReadable = VRS_TRUE;
    // The added 1 copies the terminator as well. A text in kControls plus that byte has to fit the
    // destination field, so check the field's size before lengthening one.
    std::memcpy(a->name, row.name, std::strlen(row.name) + 1);
    std::memcpy(a->description, row.description, std::strlen(row.description) + 1);
    a->isAutoSupported = range.autoSupported ? VRS_TRUE : VRS_FALSE;
    a->isWritable = row.writable ? VRS_TRUE : VRS_FALSE;
    a->valueType = row.type;
    a->minValue = range.min;
    a->maxValue = range.max;
    a->defaultValue = range.def;
}

// Meant for the four guide ids alone: anything that is not north, south or east comes out as west.
// Apply and Read call it only from their guide cases.
GuideAxis AxisOf(_VRSConfig id) {
    switch (id) {
        case VRS_GUIDE_NORTH:
            return GUIDE_NORTH;
        case VRS_GUIDE_SOUTH:
            return GUIDE_SOUTH;
        case VRS_GUIDE_EAST:
            return GUIDE_EAST;
        default:
            return GUIDE_WEST;
    }
}

// Truncates; a value no 64-bit count can hold saturates (NaN and negatives give 0)
// rather than being converted with undefined behaviour.
unsigned long SecondsToMicroseconds(double seconds) {
    // 1.5 seconds become 1500000, and 0.0000015 seconds become 1.5, which the final cast cuts to
    // 1.
    const double us = seconds * 1000000.0;
    // Written as a negation because a comparison with NaN is false: `us <= 0` would let NaN
    // through to the cast.
    if (!(us > 0)) return 0;
    // As a double this literal is rounded to 2 to the power of 64, so `>=` stops the first value
    // that no longer fits, and the largest double below it can still be converted.
    if (us >= 18446744073709551615.0) return ~0ul;
    return static_cast<unsigned long>(us);
}

// Passes a value that SetConfigValue has accepted to the matching camera setter and returns that
// setter's success. A request outside the range is not an error at this level.
bool Apply(VRSCamera& cam, _VRSConfig id, _VRSConfigValue value, bool isAuto) {
    using vrs::SaturatingCast;
    const int64_t v = value.intValue;
    // Plain casts would wrap a request into a different, plausible one: 300 as uint8_t is 44, and
    // -1 as uint32_t is 4294967295. All widths are prepared here, and each case takes the one its
    // setter expects.
    const auto u32 = SaturatingCast<uint32_t>(v);
    const auto s32 = SaturatingCast<int32_t>(v);
    const auto u8 = SaturatingCast<uint8_t>(v);
    // Only the low 32 bits count, because a caller who filled in just boolValue may have left
    // anything in the bytes above. A pattern other than VRS_TRUE means off.
    const bool flag = uint32_t(uint64_t(v)) == VRS_TRUE;  // a boolean is its 4 bytes
    switch (id) {
        case VRS_EXPOSURE:
            // This control ends where its range says, below the camera's longest
            // exposure, which only the seconds control reaches.
            return cam.SetExpoValueAuto(
                std::min<unsigned long>(SaturatingCast<unsigned long>(v), cam.exposureMaxIntControl), isAuto);
        case VRS_GAIN:
            return cam.SetGainValueAuto(u32, isAuto);
        case VRS_HARDWARE_BIN:
            return cam.SetHardBin(flag);
        case VRS_WB_R:
            return cam.SetWhiteBalance_R(s32, isAuto);
        case VRS_WB_G:
            return cam.SetWhiteBalance_G(s32, isAuto);
        case VRS_WB_B:
            return cam.SetWhiteBalance_B(s32, isAuto);
        case VRS_OFFSET:
            return cam.SetOffset(u32);
        case VRS_AUTOEXP_MAX_GAIN:
            return cam.SetAutoMaxGain(u32);
        case VRS_AUTOEXP_MAX_EXP_MS:
            return cam.SetAutoMaxExp(u32);
        case VRS_AUTOEXP_TARGET_BRIGHTNESS:
            return cam.SetTargetBrightness(u32);
        case VRS_GUIDE_NORTH:
        case VRS_GUIDE_SOUTH:
        case VRS_GUIDE_EAST:
        case VRS_GUIDE_WEST:
            return cam.SetST4Guide(AxisOf(id), flag);
        case VRS_TARGET_TEMP:
            return cam.SetTargetTemperature(s32);
        case VRS_COOLER_ON:
            return cam.SetCoolerOn(flag);
        case VRS_LENS_HEATER_POWER_PERC:
            return cam.SetLensHeaterPower(u8);
        case VRS_FAN_POWER_PERC:
            return cam.SetFanPower(u8);
        // The four flips work as one choice: the id alone decides both mirror flags, and the
        // passed value is not looked at. VRS_FLIP_HORI, for example, sets horizontal and clears
        // vertical, so a mirror set earlier does not linger.
        case VRS_FLIP_NONE:
        case VRS_FLIP_HORI:
        case VRS_FLIP_VERT:
        case VRS_FLIP_BOTH:
            cam.flipHorizontal = id == VRS_FLIP_HORI || id == VRS_FLIP_BOTH;
            cam.flipVertical = id == VRS_FLIP_VERT || id == VRS_FLIP_BOTH;
            return true;
        case VRS_FRAME_LIMIT:
            return cam.SetFrameRateLimit(u32);
        case VRS_HQI:
            // Inverted: high quality on means that problematic images are not inserted. Read
            // undoes the same inversion, so the two lines have to change together.
            return cam.SetProblematicImgInsertEn(!flag);
        case VRS_USB_BANDWIDTH_LIMIT:
            return cam.SetUsbBwLimit(u8);
        case VRS_PIXELS_BINNING_SUM:
            return cam.SetBinOutMode(flag);
        case VRS_MONO_BIN:
            return cam.SetMonoBin(flag);
        case VRS_EXP_SEC:
            // Same setter as VRS_EXPOSURE but without its cap, which is how exposures above
            // exposureMaxIntControl are reached.
            return cam.SetExpoValueAuto(SecondsToMicroseconds(value.floatValue), isAuto);
        // The controls that the table marks as not writable end here, though SetConfigValue turns
        // them away before. A control made writable in the table needs a case above, or setting it
        // will fail.
        default:
            return false;
    }
}

// The value of a control and its automatic flag; `ok` false when the camera could
// not be read.
// Whether the flip control `id` names the mirroring in force.
_VRSConfigValue ReadFlip(_VRSConfig id, bool h, bool v) {
    // Exactly one of the four ids reads true for any pair of flags. With both mirrors on,
    // VRS_FLIP_HORI and VRS_FLIP_VERT read false and only VRS_FLIP_BOTH reads true.
    switch (id) {
        case VRS_FLIP_NONE:
            return Bool(!h && !v);
        case VRS_FLIP_HORI:
            return Bool(h && !v);
        case VRS_FLIP_VERT:
            return Bool(v && !h);
        default:
            return Bool(h && v);
    }
}

// Most values come from the camera object's fields; only the guide, cooler and lens heater states
// can report a failed reading through `ok`. `isAuto` stays false for controls that have no
// automatic flag.
_VRSConfigValue Read(VRSCamera& cam, _VRSConfig id, bool& isAuto, bool& ok) {
    isAuto = false;
    ok = true;
    bool on = false;
    switch (id) {
        case VRS_EXPOSURE:
            isAuto = cam.expAuto;
            // The exposure in force, also above what this control can set: an exposure
            // set in seconds reads the same in microseconds.
            return Unsigned(cam.exposure);
        case VRS_GAIN:
            isAuto = cam.gainAuto;
            return Unsigned(cam.gain);
        case VRS_HARDWARE_BIN:
            return Bool(cam.hardBinOn);
        case VRS_TEMPERATURE:
            return Double(double(cam.GetTemperature()));
        // The three channels report the one wbAuto flag, so they are always automatic or manual
        // together.
        case VRS_WB_R:
            isAuto = cam.wbAuto;
            return Int(cam.wbR);
        case VRS_WB_G:
            isAuto = cam.wbAuto;
            return Int(cam.wbG);
        case VRS_WB_B:
            isAuto = cam.wbAuto;
            return Int(cam.wbB);
        case VRS_OFFSET:
            isAuto = cam.offsetAuto;
            return Unsigned(cam.offset);
        case VRS_AUTOEXP_MAX_GAIN:
            return Unsigned(cam.autoMaxGain);
        case VRS_AUTOEXP_MAX_EXP_MS:
            return Unsigned(cam.autoMaxExp);
        case VRS_AUTOEXP_TARGET_BRIGHTNESS:
            return Unsigned(cam.targetBrightness);
        case VRS_GUIDE_NORTH:
        case VRS_GUIDE_SOUTH:
        case VRS_GUIDE_EAST:
        case VRS_GUIDE_WEST:
            ok = cam.GetST4Guide(AxisOf(id), on);
            return Bool(on);
        case VRS_E_PER_ADU:
            return Double(double(cam.GetEGain()));
        case VRS_COOL_POWER_PERC:
            return Unsigned(cam.coolerPower);
        case VRS_TARGET_TEMP:
            return Int(cam.targetTemp);
        case VRS_COOLER_ON:
            ok = cam.GetCoolerOn(on);
            return Bool(on);
        case VRS_LENS_HEATER:
            ok = cam.GetLensHeaterOn(on);
            return Bool(on);
        case VRS_LENS_HEATER_POWER_PERC:
            return Unsigned(cam.lensHeaterPower);
        case VRS_FAN_POWER_PERC:
            return Unsigned(cam.fanPower);
        case VRS_FLIP_NONE:
        case VRS_FLIP_HORI:
        case VRS_FLIP_VERT:
        case VRS_FLIP_BOTH:
            return ReadFlip(id, cam.flipHorizontal, cam.flipVertical);
        case VRS_FRAME_LIMIT:
            return Unsigned(cam.frameRateLimit);
        case VRS_HQI:
            return Bool(!cam.problematicImgInsertEn);
        case VRS_USB_BANDWIDTH_LIMIT:
            return Unsigned(cam.usbBwLimit);
        case VRS_PIXELS_BINNING_SUM:
            return Bool(cam.binOutMode);
        case VRS_MONO_BIN:
            return Bool(cam.monoBin);
        case VRS_EXP_SEC:
            isAuto = cam.expAuto;
            // Counterpart of SecondsToMicroseconds: an exposure of 1500000 reads as 1.5, while
            // VRS_EXPOSURE returns the same field undivided.
            return Double(double(cam.exposure.load()) / 1000000.0);
        // Each control in the table has a case above. A new one without a case would read as
        // integer zero with `ok` still true, so the omission would not show up as an error.
        default:
            return Int(0);
    }
}

// Accepts invalid ids too, because callers need a printable name before they have checked the id.
const char* ConfigName(_VRSConfig id) {
    return IsValidConfig(id) ? kControls[id].name : "no such control";
}

// The setter's checks in their order; a value that is not a number (nullopt) is
// refused after them, since no range holds it and clamping cannot give it a meaning.
_VRSErrorCode SetConfigValue(int cameraID, _VRSConfig configID, std::optional<_VRSConfigValue> value,
                             _VRSBool isAuto, const char* call = __builtin_FUNCTION()) {
    // Built before the id is checked, hence ConfigName and not a direct table lookup. The default
    // argument `call` is evaluated where SetConfigValue is called, so it holds the name of the
    // calling function and not of this one.
    const vrs::CallName named(call, ConfigName(configID));
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // Range before offer before writability: the range test protects the table lookup on the
        // next line, and a read-only control that this camera lacks is reported as invalid, not as
        // unwritable. VRS_TEMPERATURE without a temperature sensor is such a case.
        if (!IsValidConfig(configID) || !Offers(cam, configID)) return VRS_ERROR_INVALID_CONFIG;
        if (!kControls[configID].writable) return VRS_ERROR_CONFIG_NOT_WRITABLE;
        if (!value) return VRS_ERROR_INVALID_ARGUMENT;
        return Apply(cam, configID, *value, isAuto == VRS_TRUE) ? VRS_OK : VRS_ERROR_OPERATION_FAILED;
    });
}

}  // namespace

extern "C" {

// Needs no camera: the type is a property of the control, so it is also given for controls that a
// particular camera does not offer.
_VRSErrorCode VRSGetConfigValueType(_VRSConfig configID, _VRSValueType* valueType) {
    if (!valueType) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    if (!IsValidConfig(configID)) return vrs::Refused(VRS_ERROR_INVALID_CONFIG);
    *valueType = kControls[configID].type;
    return VRS_OK;
}

// Valid indices for VRSGetConfigAttributes run from 0 to this count minus one, for the same camera
// only.
_VRSErrorCode VRSGetConfigsCount(int cameraID, int* count) {
    if (!count) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        *count = int(ControlList(cam).size());
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetConfigAttributesByConfigID(int cameraID, _VRSConfig configID,
                                               _VRSConfigAttributes* attributes) {
    const vrs::CallName named(__func__, ConfigName(configID));
    if (!attributes) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        if (!IsValidConfig(configID) || !Offers(cam, configID)) return VRS_ERROR_INVALID_CONFIG;
        FillAttributes(cam, configID, attributes);
        return VRS_OK;
    });
}

_VRSErrorCode VRSGetConfigAttributes(int cameraID, int index, _VRSConfigAttributes* attributes) {
    if (!attributes) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // The bound and the id are taken from the same list, so the id found is offered by this
        // camera and needs no further check.
        const std::vector<_VRSConfig> list = ControlList(cam);
        if (index < 0 || size_t(index) >= list.size()) return VRS_ERROR_INVALID_INDEX;
        FillAttributes(cam, list[size_t(index)], attributes);
        return VRS_OK;
    });
}

_VRSErrorCode VRSSetConfig(int cameraID, _VRSConfig configID, _VRSConfigValue value, _VRSBool isAuto) {
    // The type is tested before the number because the members share their bytes: an integer of -1
    // has all bits set, which read as a double is a NaN. IsValidConfig comes first to protect the
    // table lookup. A NaN is passed on as nullopt instead of being refused here, which keeps the
    // order of errors in SetConfigValue.
    const bool isNaN = IsValidConfig(configID) && kControls[configID].type == VRS_VALUE_DOUBLE &&
                       std::isnan(value.floatValue);
    return SetConfigValue(cameraID, configID, isNaN ? std::nullopt : std::optional(value), isAuto);
}

// Takes every kind of value as a double and converts it to the member the control's type calls
// for, then joins the ordinary setter.
_VRSErrorCode VRSSetConfig_M(int cameraID, _VRSConfig configID, double value, _VRSBool isAuto) {
    _VRSValueType type;
    // An id outside the table ends here, before the camera is involved.
    if (const _VRSErrorCode rc = VRSGetConfigValueType(configID, &type); rc != VRS_OK) return rc;
    _VRSConfigValue v{};
    if (type == VRS_VALUE_DOUBLE) {
        v.floatValue = value;
        return VRSSetConfig(cameraID, configID, v, isAuto);
    }
    // Beyond 64 bits the value saturates, so the camera clamps it to the nearer end.
    const std::optional<int64_t> truncated = vrs::TruncateToInt64(value);
    if (!truncated) return SetConfigValue(cameraID, configID, std::nullopt, isAuto);
    // For a flag the truncated number decides: 0.5 becomes 0 and means off, while 2.7 becomes 2
    // and means on.
    if (type == VRS_VALUE_INT)
        v.intValue = *truncated;
    else
        v.boolValue = *truncated != 0 ? VRS_TRUE : VRS_FALSE;
    return VRSSetConfig(cameraID, configID, v, isAuto);
}

// Either pointer may be null if only the other answer is wanted, but not both.
_VRSErrorCode VRSGetConfig(int cameraID, _VRSConfig configID, _VRSConfigValue* value, _VRSBool* isAuto) {
    const vrs::CallName named(__func__, ConfigName(configID));
    if (!value && !isAuto) return vrs::Refused(VRS_ERROR_NULL_POINTER);
    return vrs::UnlockedCall(cameraID, true, [&](VRSCamera& cam) {
        // Cleared before the checks, so an unknown or failing control leaves a defined false here.
        // `value`, in contrast, is written only after a successful reading.
        if (isAuto) *isAuto = VRS_FALSE;
        if (!IsValidConfig(configID) || !Offers(cam, configID)) return VRS_ERROR_INVALID_CONFIG;
        bool automatic = false, ok = true;
        const _VRSConfigValue v = Read(cam, configID, automatic, ok);
        if (!ok) return VRS_ERROR_OPERATION_FAILED;
        if (value) {
            // Copying the whole value for a flag would also overwrite the caller's bytes beyond
            // it.
            if (kControls[configID].type == VRS_VALUE_BOOL)
                value->boolValue = v.boolValue;  // the flag's 4 bytes only
            else
                *value = v;
        }
        if (isAuto) *isAuto = automatic ? VRS_TRUE : VRS_FALSE;
        return VRS_OK;
    });
}

}  // extern "C"
