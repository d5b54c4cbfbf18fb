/*
 * Finds, opens and closes one camera, and brings the camera and the cached control values into
 * agreement. Connect() does most of the work: it resolves the serial to an SDK identifier, opens
 * the camera, reads its description, sets bin and region, then either sends the cached settings or
 * refills the cache from the camera. Lookups walk the SDK's list through forEachListed() and leave
 * the connected camera's `properties` alone. Methods returning PluginResult are for use inside the
 * class; the public ones turn that into the host's codes with PluginCode().
 */
#include "CVarenstar.h"

#include "ImageFormatNames.h"

#include <cstring>

namespace {

// The SDK fills its text fields to the brim: a full-length serial has no terminator.
template <size_t N>
std::string boundedText(const char (&text)[N]) {
    // strnlen stops at the array's end, so a field without a terminator is not read past.
    return std::string(text, strnlen(text, N));
}

}  // namespace

CVarenstar::CVarenstar() {
    gettimeofday(&exposureStart, nullptr);
    // Makes the SDK enumerate the bus before the host first asks.
    std::string version;
    getFirmwareVersion(version);
    std::vector<_camera_info> cameras;
    listCamera(cameras);
}

CVarenstar::~CVarenstar() {
    Disconnect();
}

// Connect() reads this flag, so a change does nothing to a camera already connected.
void CVarenstar::setUserConf(bool useStored) {
    useStoredSettings = useStored;
}

// An index whose properties cannot be read is skipped and the walk goes on. With no camera listed,
// `visit` is not called.
void CVarenstar::forEachListed(const std::function<bool(const _VRSCameraProperties&)>& visit) {
    cameraCount = VRSGetCameraCount();
    // A scratch record: the connected camera's `properties` answer getWidth() and the rest.
    _VRSCameraProperties listed{};
    for (int i = 0; i < cameraCount; ++i)
        if (VRSGetCameraProperties(i, &listed) == VRS_OK && !visit(listed)) return;
}

// Answers Ok even when nothing is listed; callers have to look at the vector.
int CVarenstar::listCamera(std::vector<_camera_info>& cameras) {
    cameras.clear();
    forEachListed([&](const _VRSCameraProperties& p) {
        cameras.push_back({p.cameraID, boundedText(p.serialNumber), boundedText(p.modelName)});
        return true;
    });
    return PluginCode(PluginResult::Ok);
}

int CVarenstar::getCameraIdFromSerial(int& id, const std::string& serial) {
    return PluginCode(findCamera(id, serial));
}

// Returning false from the visitor ends the walk, so the first camera with the serial wins. `id`
// is -1 when none has it.
PluginResult CVarenstar::findCamera(int& id, const std::string& serial) {
    id = -1;
    forEachListed([&](const _VRSCameraProperties& p) {
        if (boundedText(p.serialNumber) != serial) return true;
        id = p.cameraID;
        return false;
    });
    return id >= 0 ? PluginResult::Ok : PluginResult::NoCamera;
}

// An identifier that is not listed still answers Ok, with an empty serial; only a negative one
// answers NoCamera.
int CVarenstar::getCameraSerialFromID(int id, std::string& serial) {
    serial.clear();
    if (id < 0) return PluginCode(PluginResult::NoCamera);
    forEachListed([&](const _VRSCameraProperties& p) {
        if (p.cameraID != id) return true;
        serial = boundedText(p.serialNumber);
        return false;
    });
    return PluginCode(PluginResult::Ok);
}

void CVarenstar::getCameraNameFromID(int id, std::string& name) {
    name.clear();
    forEachListed([&](const _VRSCameraProperties& p) {
        if (p.cameraID != id) return true;
        name = boundedText(p.modelName);
        return false;
    });
}

// For failures after the camera was opened. Clearing `connected` keeps the destructor from closing
// the identifier a second time.
PluginResult CVarenstar::closeAfterFailure() {
    VRSCloseCamera(sdkCameraId);
    connected = false;
    return PluginResult::CommandFailed;
}

// An unknown serial is no failure as long as some camera is listed: the first one is taken and
// cameraSerial changes to match, so getCameraSerial() tells which camera was really opened.
int CVarenstar::Connect(std::string serial) {
    if (serial.empty()) return PluginCode(PluginResult::NoCamera);
    cameraSerial = serial;
    if (findCamera(sdkCameraId, cameraSerial) != PluginResult::Ok) {
        if (VRSGetCameraCount() <= 0) return PluginCode(PluginResult::NoCamera);
        std::vector<_camera_info> cameras;
        listCamera(cameras);
        if (cameras.empty()) return PluginCode(PluginResult::NoCamera);
        sdkCameraId = cameras.front().cameraId;
        cameraSerial = cameras.front().serial;
    }

    if (VRSOpenCamera(sdkCameraId) != VRS_OK) return PluginCode(PluginResult::NoCamera);
    VRSInitCamera(sdkCameraId);
    // Set before the settings below, because selectSensorMode() refuses to act while this is
    // false. From here on, a failure must go through closeAfterFailure().
    connected = true;
    getCameraNameFromID(sdkCameraId, cameraName);

    if (VRSGetCameraPropertiesByID(sdkCameraId, &properties) != VRS_OK)
        return PluginCode(closeAfterFailure());

    // A 12-bit sensor gets VRS_RAW16, so getBitDepth() answers 16, the size of a sample and not
    // the sensor's depth. The SDK is told the format further down.
    if (properties.bitDepth > 8) {
        imageFormat = VRS_RAW16;
        sampleShift = 0;
    } else {
        imageFormat = VRS_RAW8;
        sampleShift = 8;
    }

    pixelSize = properties.pixelSize;
    binCount = 0;
    currentBin = 0;
    // A zero ends the list unless all eight entries are used: {1, 2, 4, 0} gives binCount 3 and
    // currentBin 1. Entries past binCount may be left from an earlier camera.
    for (int i = 0; i < 8; ++i) {
        bins[i] = properties.bins[i];
        if (bins[i] == 0) break;
        ++binCount;
        if (bins[i] == 1) currentBin = 1;
    }
    if (currentBin == 0) currentBin = bins[0];
    hardwareBinAvailable = properties.hasHardwareBin != VRS_FALSE;

    // The bin comes before the region, because what the camera can read depends on the bin.
    if (applyBin(1) != PluginResult::Ok) return PluginCode(closeAfterFailure());
    if (resetRegion() != PluginResult::Ok) return PluginCode(closeAfterFailure());
    if (VRSGetConfigsCount(sdkCameraId, &configCount) != VRS_OK) return PluginCode(closeAfterFailure());
    // The list describes this camera only: a reconnect, perhaps to another model, starts afresh.
    configAttributes.clear();
    // A control whose attributes cannot be read is left out, so the list may be shorter than
    // configCount.
    for (int i = 0; i < configCount; ++i) {
        _VRSConfigAttributes attributes{};
        if (VRSGetConfigAttributes(sdkCameraId, i, &attributes) == VRS_OK)
            configAttributes.push_back(attributes);
    }

    // Has to come before the defaults below, which take gainHCG and offsetHCG from here.
    VRSGetGainsAndOffsets(sdkCameraId, &gainHDR, &gainHCG, &gainUnity, &gainLowestReadNoise, &offsetHDR,
                          &offsetHCG, &offsetUnity, &offsetLowestReadNoise);
    getExposureMinMax(exposureMin, exposureMax);
    VRSGetSensorModeCount(sdkCameraId, &sensorModeCount);

    // Probes for the lens heater. The value goes to `scratch` so that a stored lensHeaterPower
    // survives to be sent below; any answer but ValueNotAvailable counts as having one.
    long min = 0, max = 0, scratch = 0;
    lensHeaterAvailable =
        getIntControl(VRS_LENS_HEATER_POWER_PERC, min, max, scratch) != PluginResult::ValueNotAvailable;

    // Stored settings go from the cache to the camera. Otherwise gain and offset start from the
    // HCG presets, and the other values are read from the camera into the cache.
    if (useStoredSettings) {
        setGain(gain);
        setOffset(offset);
        setWB_R(wbRed, wbRedAuto);
        setWB_G(wbGreen, wbGreenAuto);
        setWB_B(wbBlue, wbBlueAuto);
        setFlip(flip);
        setUSBBandwidth(usbBandwidth);
        setPixelBinMode(pixelBinSum);
        // With hardware binning on, monoBin is not sent; with it off, the camera is told so first
        // and then given monoBin.
        if (hardwareBinAvailable && hardwareBinOn) {
            setHardwareBinOn(true);
        } else {
            if (hardwareBinAvailable) setHardwareBinOn(false);
            setMonoBin(monoBin);
            if (isCameraColor()) setPixelBinMode(pixelBinSum);
        }
        setLensHeaterPowerPerc(lensHeaterPower);
    } else {
        setGain(gainHCG);
        gain = gainHCG;
        setOffset(offsetHCG);
        offset = offsetHCG;
        // Unlike the gain, the offset is read back, so the cache can end up with the camera's
        // value in place of the preset.
        getOffset(min, max, offset);
        getWB_R(min, max, wbRed, wbRedAuto);
        getWB_G(min, max, wbGreen, wbGreenAuto);
        getWB_B(min, max, wbBlue, wbBlueAuto);
        getFlip(min, max, flip);
        getUSBBandwidth(min, max, usbBandwidth);
        getMonoBin(monoBin);
        getPixelBinMode(pixelBinSum);
        if (hardwareBinAvailable)
            getHardwareBinOn(hardwareBinOn);
        else
            hardwareBinOn = false;
        getLensHeaterPowerPerc(min, max, lensHeaterPower);
    }

    rebuildGainList();
    VRSSetImageFormat(sdkCameraId, static_cast<_VRSImageFormat>(imageFormat));

    sensorModes.clear();
    for (int i = 0; i < sensorModeCount; ++i) {
        _VRSSensorModeInfo info{};
        if (VRSGetSensorModeInfo(sdkCameraId, i, &info) != VRS_OK) continue;
        sensorModes.push_back(info);
        // Applies only while no mode is chosen. The first match sets sensorMode, which makes this
        // condition false for the modes that follow.
        if (sensorMode == VALUE_NOT_AVAILABLE &&
            boundedText(info.name).find("Low Noise") != std::string::npos)
            sensorMode = int(sensorModes.size()) - 1;
    }
    if (sensorModeCount != 0) {
        // Still no mode: the camera keeps its own and sensorMode takes its index. A chosen mode is
        // sent instead, and if this camera refuses it, perhaps because it was picked for another
        // model, mode 0 is tried.
        if (sensorMode == VALUE_NOT_AVAILABLE) {
            std::string name;
            getCurentSensorMode(name, sensorMode);
        } else if (selectSensorMode(sensorMode) != PluginResult::Ok) {
            selectSensorMode(0);
        }
    }

    // Connect() ends with no exposure running.
    VRSStopExposure(sdkCameraId);
    return PluginCode(PluginResult::Ok);
}

// Stops any exposure before closing. A second call does nothing, so the host may disconnect and
// the destructor may follow.
void CVarenstar::Disconnect() {
    // Only a camera this object opened is closed: another wrapper may hold the same identifier.
    if (!connected) return;
    VRSStopExposure(sdkCameraId);
    VRSCloseCamera(sdkCameraId);
    connected = false;
}

// Built from the SDK and API versions, so it needs no connected camera; the constructor already
// calls it. A null SDK version becomes empty text, as appending a null pointer would be undefined.
void CVarenstar::getFirmwareVersion(std::string& version) {
    const char* sdk = VRSGetSDKVersion();
    version = " API V" + std::to_string(VRSGetAPIVersion()) + ", SDK " + (sdk ? sdk : "");
}

std::string CVarenstar::getSensorName() const {
    return boundedText(properties.sensorName);
}

// "MONO" is set first and stays if the camera is closed or has no colour, or if one of the SDK
// calls fails.
void CVarenstar::getBayerPattern(std::string& pattern) const {
    pattern = "MONO";
    _VRSBayerPattern delivered = VRS_BAYER_MONO;
    vrs::client::Region read;
    if (!connected || !isCameraColor() || VRSGetImageBayerPattern(sdkCameraId, &delivered) != VRS_OK ||
        VRSGetImageStartPos(sdkCameraId, &read.x, &read.y) != VRS_OK ||
        VRSGetImageSize(sdkCameraId, &read.width, &read.height) != VRS_OK)
        return;
    // The subframe's first pixel lies that far into the frame the camera delivers.
    int column = 0, row = 0;
    // The flips are passed on because a mirrored frame starts at the opposite edge of the region.
    // If the region read does not hold the subframe, the offset stays 0, 0.
    if (read.contains(subframe))
        vrs::client::ExactRegion::cutOrigin(read, subframe, flippedHorizontally(), flippedVertically(),
                                            column, row);
    // Cutting at an odd column or row changes which colour comes first: an RGGB frame cut one
    // column in starts with green, then red, and is GRBG.
    switch (vrs::client::ImageFormatNames::shifted(delivered, column, row)) {
        case VRS_BAYER_RG:
            pattern = "RGGB";
            break;
        case VRS_BAYER_BG:
            pattern = "BGGR";
            break;
        case VRS_BAYER_GR:
            pattern = "GRBG";
            break;
        case VRS_BAYER_GB:
            pattern = "GBRG";
            break;
        default:
            break;
    }
}

// The names come from the list Connect() read, the current index from the camera itself. Without
// modes, `names` is empty and `current` is -1.
int CVarenstar::getSensorModeList(std::vector<std::string>& names, int& current) {
    names.clear();
    current = -1;
    if (sensorModeCount == 0 || sensorModes.empty() || VRSGetSensorMode(sdkCameraId, &current) != VRS_OK)
        return PluginCode(PluginResult::ValueNotAvailable);
    for (const _VRSSensorModeInfo& mode : sensorModes) names.push_back(boundedText(mode.name));
    return PluginCode(PluginResult::Ok);
}

int CVarenstar::getCurentSensorMode(std::string& name, int& index) {
    index = 0;
    name.clear();
    if (sensorModeCount == 0 || sensorModes.empty()) return PluginCode(PluginResult::ValueNotAvailable);
    if (VRSGetSensorMode(sdkCameraId, &index) != VRS_OK) return PluginCode(PluginResult::CommandFailed);
    // The cast turns a negative index into a huge one, so one comparison rejects both ends. A bad
    // index still answers Ok, with "Bad index" as the name.
    if (static_cast<unsigned>(index) < sensorModes.size())
        name = boundedText(sensorModes[static_cast<unsigned>(index)].name);
    else
        name = "Bad index";
    return PluginCode(PluginResult::Ok);
}

int CVarenstar::setSensorMode(int index) {
    return PluginCode(selectSensorMode(index));
}

// The index is stored before the connection is checked: a mode chosen while disconnected answers
// NotConnected, yet Connect() sends it later. It also stays stored when the SDK refuses it.
PluginResult CVarenstar::selectSensorMode(int index) {
    sensorMode = index;
    if (!connected) return PluginResult::NotConnected;
    if (sensorModeCount == 0) return PluginResult::NotAvailable;
    return commandResult(VRSSetSensorMode(sdkCameraId, index));
}

// Hands out what Connect() read; before a first connection all eight are VALUE_NOT_AVAILABLE.
void CVarenstar::getAllUsefulValues(int& hdrGain, int& hcgGain, int& unityGain, int& lowestReadNoiseGain,
                                    int& hdrOffset, int& hcgOffset, int& unityOffset,
                                    int& lowestReadNoiseOffset) const {
    hdrGain = gainHDR;
    hcgGain = gainHCG;
    unityGain = gainUnity;
    lowestReadNoiseGain = gainLowestReadNoise;
    hdrOffset = offsetHDR;
    hcgOffset = offsetHCG;
    unityOffset = offsetUnity;
    lowestReadNoiseOffset = offsetLowestReadNoise;
}
