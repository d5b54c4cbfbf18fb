#include "CVarenstar.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// The index is the flip value, 0 to 3, used by setFlip, getFlip and the text lookup. Both tables
// must keep the same order.
constexpr _VRSConfig kFlipControls[4] = {VRS_FLIP_NONE, VRS_FLIP_HORI, VRS_FLIP_VERT, VRS_FLIP_BOTH};
constexpr const char* kFlipTexts[4] = {"None", "Horizontal", "Vertical", "both horizontal and vertical"};

_VRSConfigValue intValue(long v) {
    _VRSConfigValue value{};
    value.intValue = v;
    return value;
}

_VRSConfigValue boolValue(bool v) {
    _VRSConfigValue value{};
    value.boolValue = v ? VRS_TRUE : VRS_FALSE;
    return value;
}

_VRSBool toBool(bool v) {
    return v ? VRS_TRUE : VRS_FALSE;
}

// Seconds since `start` by the wall clock, in single precision as the exposure clock.
float secondsSince(const timeval& start) {
    // The fields are subtracted as integers before conversion, because a full epoch time would
    // lose its fraction in single precision. From 10.9 s to 12.1 s the parts are -0.8 and 2,
    // giving 1.2.
    timeval now{};
    gettimeofday(&now, nullptr);
    return float(now.tv_usec - start.tv_usec) * 0.000001f + float(now.tv_sec - start.tv_sec);
}

// The deadline counts from start, not from the call, so successive waits on one start do not add
// up, and a deadline already passed returns at once. The 1 ms sleep means the return can come
// slightly late.
void waitUntil(const timeval& start, float seconds) {
    while (secondsSince(start) < seconds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// A linear search; with an empty attribute list every control counts as absent.
bool CVarenstar::hasControl(_VRSConfig config) const {
    return std::any_of(configAttributes.begin(), configAttributes.end(),
                       [config](const _VRSConfigAttributes& a) { return a.configID == config; });
}

_VRSErrorCode CVarenstar::setConfigValue(_VRSConfig config, _VRSConfigValue value, _VRSBool isAuto) {
    if (!connected) return VRS_OK;
    return VRSSetConfig(sdkCameraId, config, value, isAuto);
}

_VRSErrorCode CVarenstar::getConfigValue(_VRSConfig config, _VRSConfigValue& value, _VRSConfigValue& min,
                                         _VRSConfigValue& max, _VRSBool& isAuto) {
    if (!hasControl(config)) return VRS_ERROR_INVALID_CONFIG;
    _VRSConfigValue current{};
    _VRSBool currentAuto = VRS_FALSE;
    _VRSErrorCode result = VRSGetConfig(sdkCameraId, config, &current, &currentAuto);
    if (result != VRS_OK) return result;
    _VRSConfigAttributes attributes{};
    result = VRSGetConfigAttributesByConfigID(sdkCameraId, config, &attributes);
    if (result != VRS_OK) return result;
    value = current;
    isAuto = currentAuto;
    if (attributes.valueType == VRS_VALUE_BOOL) {
        min.boolValue = attributes.minValue.boolValue;
        max.boolValue = attributes.maxValue.boolValue;
    } else {
        min = attributes.minValue;
        max = attributes.maxValue;
    }
    return VRS_OK;
}

PluginResult CVarenstar::setIntControl(_VRSConfig config, long& cache, long value) {
    cache = value;
    if (!connected) return PluginResult::Ok;
    return commandResult(setConfigValue(config, intValue(value), VRS_FALSE));
}

PluginResult CVarenstar::getIntControl(_VRSConfig config, long& min, long& max, long& value) {
    min = max = value = 0;
    _VRSConfigValue v{}, lo{}, hi{};
    _VRSBool isAuto = VRS_FALSE;
    if (getConfigValue(config, v, lo, hi, isAuto) != VRS_OK) return PluginResult::ValueNotAvailable;
    min = long(lo.intValue);
    max = long(hi.intValue);
    value = long(v.intValue);
    return PluginResult::Ok;
}

int CVarenstar::setGain(long value) {
    return PluginCode(setIntControl(VRS_GAIN, gain, value));
}
int CVarenstar::getGain(long& min, long& max, long& value) {
    return PluginCode(getIntControl(VRS_GAIN, min, max, value));
}
int CVarenstar::setOffset(long value) {
    return PluginCode(setIntControl(VRS_OFFSET, offset, value));
}
int CVarenstar::getOffset(long& min, long& max, long& value) {
    return PluginCode(getIntControl(VRS_OFFSET, min, max, value));
}
int CVarenstar::setUSBBandwidth(long value) {
    return PluginCode(setIntControl(VRS_USB_BANDWIDTH_LIMIT, usbBandwidth, value));
}
int CVarenstar::getUSBBandwidth(long& min, long& max, long& value) {
    return PluginCode(getIntControl(VRS_USB_BANDWIDTH_LIMIT, min, max, value));
}
int CVarenstar::setLensHeaterPowerPerc(long value) {
    return PluginCode(setIntControl(VRS_LENS_HEATER_POWER_PERC, lensHeaterPower, value));
}
int CVarenstar::getLensHeaterPowerPerc(long& min, long& max, long& value) {
    return PluginCode(getIntControl(VRS_LENS_HEATER_POWER_PERC, min, max, value));
}
int CVarenstar::setFanPower(long value) {
    return PluginCode(setIntControl(VRS_FAN_POWER_PERC, fanPower, value));
}
int CVarenstar::getFanPower(long& min, long& max, long& value) {
    return PluginCode(getIntControl(VRS_FAN_POWER_PERC, min, max, value));
}

PluginResult CVarenstar::setWhiteBalance(_VRSConfig config, long& cache, bool& cacheAuto, long value,
                                         bool isAuto) {
    cache = value;
    cacheAuto = isAuto;
    if (!connected) return PluginResult::Ok;
    if (!isCameraColor()) return PluginResult::ValueNotAvailable;
    return commandResult(setConfigValue(config, intValue(value), toBool(isAuto)));
}

PluginResult CVarenstar::getWhiteBalance(_VRSConfig config, long& min, long& max, long& value, bool& isAuto) {
    min = max = value = 0;
    if (!isCameraColor()) return PluginResult::ValueNotAvailable;
    _VRSConfigValue v{}, lo{}, hi{};
    _VRSBool autoFlag = VRS_FALSE;
    if (getConfigValue(config, v, lo, hi, autoFlag) != VRS_OK) return PluginResult::ValueNotAvailable;
    min = long(lo.intValue);
    max = long(hi.intValue);
    value = long(v.intValue);
    isAuto = autoFlag == VRS_TRUE;
    return PluginResult::Ok;
}

int CVarenstar::setWB_R(long value, bool isAuto) {
    return PluginCode(setWhiteBalance(VRS_WB_R, wbRed, wbRedAuto, value, isAuto));
}
int CVarenstar::getWB_R(long& min, long& max, long& value, bool& isAuto) {
    return PluginCode(getWhiteBalance(VRS_WB_R, min, max, value, isAuto));
}
int CVarenstar::setWB_G(long value, bool isAuto) {
    return PluginCode(setWhiteBalance(VRS_WB_G, wbGreen, wbGreenAuto, value, isAuto));
}
int CVarenstar::getWB_G(long& min, long& max, long& value, bool& isAuto) {
    return PluginCode(getWhiteBalance(VRS_WB_G, min, max, value, isAuto));
}
int CVarenstar::setWB_B(long value, bool isAuto) {
    return PluginCode(setWhiteBalance(VRS_WB_B, wbBlue, wbBlueAuto, value, isAuto));
}
int CVarenstar::getWB_B(long& min, long& max, long& value, bool& isAuto) {
    return PluginCode(getWhiteBalance(VRS_WB_B, min, max, value, isAuto));
}

int CVarenstar::setFlip(long value) {
    flip = value;
    if (!connected) return PluginCode(PluginResult::Ok);
    const _VRSConfig control = value >= 1 && value <= 3 ? kFlipControls[value] : VRS_FLIP_NONE;
    // The SDK selects the flip by the control alone.
    return PluginCode(commandResult(setConfigValue(control, intValue(value), VRS_FALSE)));
}

int CVarenstar::getFlip(long& min, long& max, long& value) {
    min = max = value = 0;
    for (long n = 0; n < 4; ++n) {
        _VRSConfigValue v{}, lo{}, hi{};
        _VRSBool isAuto = VRS_FALSE;
        if (getConfigValue(kFlipControls[n], v, lo, hi, isAuto) != VRS_OK)
            return PluginCode(PluginResult::ValueNotAvailable);
        if (v.boolValue != VRS_TRUE) continue;
        min = lo.boolValue != VRS_FALSE;
        max = hi.boolValue != VRS_FALSE;
        value = n;
    }
    flip = value;
    return PluginCode(PluginResult::Ok);
}

// Works from the cached flip without asking the camera, so it reflects the last setFlip or
// successful numeric getFlip. A value outside the table gives an empty text.
void CVarenstar::getFlip(std::string& text) const {
    text = flip >= 0 && flip <= 3 ? kFlipTexts[flip] : "";
}

PluginResult CVarenstar::setBoolControl(_VRSConfig config, bool& cache, bool value) {
    cache = value;
    if (!connected) return PluginResult::NotConnected;
    return commandResult(setConfigValue(config, boolValue(value), VRS_FALSE));
}

PluginResult CVarenstar::getBoolControl(_VRSConfig config, bool& value) {
    _VRSConfigValue v{}, lo{}, hi{};
    _VRSBool isAuto = VRS_FALSE;
    if (getConfigValue(config, v, lo, hi, isAuto) != VRS_OK) return PluginResult::ValueNotAvailable;
    value = v.boolValue == VRS_TRUE;
    return PluginResult::Ok;
}

int CVarenstar::setHardwareBinOn(bool on) {
    return PluginCode(setBoolControl(VRS_HARDWARE_BIN, hardwareBinOn, on));
}

int CVarenstar::getHardwareBinOn(bool& on) {
    on = false;
    if (getBoolControl(VRS_HARDWARE_BIN, on) != PluginResult::Ok)
        return PluginCode(PluginResult::ValueNotAvailable);
    hardwareBinOn = on;
    return PluginCode(PluginResult::Ok);
}

int CVarenstar::setPixelBinMode(bool sum) {
    return PluginCode(setBoolControl(VRS_PIXELS_BINNING_SUM, pixelBinSum, sum));
}

int CVarenstar::getPixelBinMode(bool& sum) {
    return PluginCode(getBoolControl(VRS_PIXELS_BINNING_SUM, sum));
}

int CVarenstar::setMonoBin(bool on) {
    return PluginCode(setBoolControl(VRS_MONO_BIN, monoBin, on));
}

int CVarenstar::getMonoBin(bool& on) {
    on = false;
    return PluginCode(getBoolControl(VRS_MONO_BIN, on));
}

int CVarenstar::getGainAdu(double& min, double& max, double& value) {
    _VRSConfigValue v{}, lo{}, hi{};
    _VRSBool isAuto = VRS_FALSE;
    if (getConfigValue(VRS_E_PER_ADU, v, lo, hi, isAuto) != VRS_OK)
        return PluginCode(PluginResult::ValueNotAvailable);
    min = lo.floatValue;
    max = hi.floatValue;
    value = v.floatValue;
    return PluginCode(PluginResult::Ok);
}

int CVarenstar::setCoolerTemperature(bool on, double setPoint) {
    if (!isCoolerAvailable()) return PluginCode(PluginResult::CommandFailed);
    coolerSetTemp = setPoint;
    const _VRSErrorCode target = setConfigValue(VRS_TARGET_TEMP, intValue(long(setPoint)), VRS_FALSE);
    const _VRSErrorCode cooler = setConfigValue(VRS_COOLER_ON, boolValue(on), VRS_FALSE);
    return PluginCode(target == VRS_OK && cooler == VRS_OK ? PluginResult::Ok : PluginResult::CommandFailed);
}

int CVarenstar::setCoolerState(bool on) {
    if (!isCoolerAvailable()) return PluginCode(PluginResult::Ok);
    return PluginCode(commandResult(setConfigValue(VRS_COOLER_ON, boolValue(on), VRS_FALSE)));
}

int CVarenstar::getTemperture(double& temperature, double& coolerPower, double& setPoint, bool& coolerOn) {
    _VRSConfigValue v{}, lo{}, hi{};
    _VRSBool isAuto = VRS_FALSE;
    bool cooled = isCoolerAvailable();
    if (getConfigValue(VRS_TEMPERATURE, v, lo, hi, isAuto) == VRS_OK) {
        temperature = v.floatValue;
    } else {
        temperature = -100;
        cooled = false;
    }
    if (!cooled) {
        coolerPower = 0;
        setPoint = temperature;
        coolerOn = false;
        return PluginCode(PluginResult::Ok);
    }
    v = {};
    setPoint = getConfigValue(VRS_TARGET_TEMP, v, lo, hi, isAuto) == VRS_OK ? double(v.intValue) : 0;
    v = {};
    coolerPower = getConfigValue(VRS_COOL_POWER_PERC, v, lo, hi, isAuto) == VRS_OK ? double(v.intValue) : 0;
    v = {};
    coolerOn = getConfigValue(VRS_COOLER_ON, v, lo, hi, isAuto) == VRS_OK && v.boolValue != VRS_FALSE;
    return PluginCode(PluginResult::Ok);
}

bool CVarenstar::switchRelay(_VRSConfig direction, bool on) {
    return setConfigValue(direction, boolValue(on), VRS_FALSE) == VRS_OK;
}

int CVarenstar::RelayActivate(int east, int west, int north, int south, bool wait, bool abort) {
    if (!isST4Available()) return PluginCode(PluginResult::NotAvailable);
    if (abort) {
        for (_VRSConfig d : {VRS_GUIDE_NORTH, VRS_GUIDE_SOUTH, VRS_GUIDE_EAST, VRS_GUIDE_WEST})
            switchRelay(d, false);
        return PluginCode(PluginResult::Ok);
    }

    if (!wait) {
        bool ok = true;
        if (east == 0 && west == 0 && north == 0 && south == 0) {
            if (lastGuideDirection) ok = switchRelay(*lastGuideDirection, false);
        } else {
            _VRSConfig direction;
            if (east != 0 && west == 0)
                direction = VRS_GUIDE_EAST;
            else if (west != 0 && east == 0)
                direction = VRS_GUIDE_WEST;
            else if (north != 0 && south == 0)
                direction = VRS_GUIDE_NORTH;
            else if (south != 0 && north == 0)
                direction = VRS_GUIDE_SOUTH;
            else
                return PluginCode(PluginResult::NotAvailable);
            ok = switchRelay(direction, true);
            lastGuideDirection = direction;
        }
        return PluginCode(ok ? PluginResult::Ok : PluginResult::CommandFailed);
    }

    timeval start{};
    gettimeofday(&start, nullptr);
    bool ok = true;
    bool xIsEast = false, yIsNorth = false;
    if (east != 0 && west == 0) {
        ok &= switchRelay(VRS_GUIDE_EAST, true);
        xIsEast = true;
    } else if (west != 0 && east == 0) {
        ok &= switchRelay(VRS_GUIDE_WEST, true);
    }
    if (north != 0 && south == 0) {
        ok &= switchRelay(VRS_GUIDE_NORTH, true);
        yIsNorth = true;
    } else if (south != 0 && north == 0) {
        ok &= switchRelay(VRS_GUIDE_SOUTH, true);
    }
    const float tx = float(east + west) / 1000.0f, ty = float(north + south) / 1000.0f;
    auto offX = [&] { ok &= switchRelay(xIsEast ? VRS_GUIDE_EAST : VRS_GUIDE_WEST, false); };
    auto offY = [&] { ok &= switchRelay(yIsNorth ? VRS_GUIDE_NORTH : VRS_GUIDE_SOUTH, false); };

    if (east == west) {
        waitUntil(start, ty);
        offY();
    } else if (north == south) {
        waitUntil(start, tx);
        offX();
    } else {
        const int dy = std::abs(north - south), dx = std::abs(east - west);
        if (dy == dx) {
            waitUntil(start, tx);
            offY();
            offX();
        } else if (dy > dx) {
            waitUntil(start, tx);
            offX();
            waitUntil(start, ty);
            offY();
        } else {
            waitUntil(start, ty);
            offY();
            waitUntil(start, tx);
            offX();
        }
    }
    return PluginCode(ok ? PluginResult::Ok : PluginResult::CommandFailed);
}

bool CVarenstar::isPulseGuiding() {
    // Any relay on counts, whether a timed pulse or an asynchronous one left running.
    for (_VRSConfig d : {VRS_GUIDE_NORTH, VRS_GUIDE_SOUTH, VRS_GUIDE_EAST, VRS_GUIDE_WEST}) {
        bool on = false;
        if (getBoolControl(d, on) == PluginResult::Ok && on) return true;
    }
    return false;
}
