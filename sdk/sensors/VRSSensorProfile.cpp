/*
 * Copies a sensor's constant description into the public fields of a camera object and sends
 * nothing to the device. Apply lays down what the models share; the static helpers then add what
 * differs, such as cooling, binning factors and sensor modes.
 */
#include "VRSSensorProfile.h"

#include <algorithm>
#include <cstring>

#include "VRSModelTable.h"

void VRSSensorProfile::Apply(VRSCamera& cam, bool colour) const {
    std::memset(cam.modelName, 0, sizeof cam.modelName);
    std::memset(cam.sensorName, 0, sizeof cam.sensorName);
    const std::string_view model = vrs::modelNameOf(cam.productID);
    // A string_view need not end in a zero, so its length is used. Copying at most one byte less
    // than the cleared array keeps the terminator.
    std::memcpy(cam.modelName, model.data(), std::min(model.size(), sizeof cam.modelName - 1));
    std::strncpy(cam.sensorName, sensorName, sizeof cam.sensorName - 1);

    cam.maxWidth = maxWidth;
    cam.maxHeight = maxHeight;
    cam.pixelSize = pixelSize;
    cam.bitDepth = bitDepth;
    cam.ePerAduAtMinGain = ePerAduAtMinGain;
    cam.maxBin = 4;
    // For a mono sensor these fields are not reset but keep the values they had.
    if (colour) {
        cam.isColor = 1;
        cam.bayerPattern = 0;  // RGGB
        cam.supportsRgb24 = 1;
        cam.supportsMono8 = 1;
    }

    cam.gainMin = 0;
    cam.gainDefault = 0;
    cam.gainMax = gainMax;
    cam.gainHCG = gainHCG;
    cam.gainUnity = gainUnity;
    cam.gainLowestReadNoise = gainLowestReadNoise;
    cam.hasOffset = 1;
    cam.offsetMin = 0;
    cam.offsetMax = offsetMax;
    cam.offsetDefault = offsetDefault;
    // The profile has no HDR offset of its own, so the default stands in for it.
    cam.offsetHDR = offsetDefault;
    cam.offsetUnity = offsetUnity;
    cam.offsetLowestReadNoise = offsetLowestReadNoise;
    cam.offsetHCG = offsetHCG;

    cam.hasTempSensor = 1;
    cam.hasFpgaAutoWB = 1;
    cam.hasFpgaBin = 1;
    cam.hasImageMean = 1;
    cam.isFrameRateLimitSupported = 1;
    cam.isUsbBwLimitSupported = 1;
    // Sum or average binning is a per-model feature, not the core's default.
    cam.hasBinOutMode = 0;
}

bool VRSSensorProfile::IsOneOf(uint16_t productID, std::initializer_list<uint16_t> ids) {
    return std::find(ids.begin(), ids.end(), productID) != ids.end();
}

void VRSSensorProfile::SetCooled(VRSCamera& cam, uint8_t fanPowerDefault) {
    cam.hasCooler = 1;
    cam.hasFan = 1;
    cam.hasLensHeater = 1;
    cam.fanPowerDefault = fanPowerDefault;
}

// Factor f is stored at index f - 1, so {2} sets hwBinCapable[1]. Factors outside 1 to 4 are
// skipped, and flags already set remain.
void VRSSensorProfile::SetHardwareBin(VRSCamera& cam, std::initializer_list<int> factors) {
    cam.hasHardwareBin = 1;
    for (int f : factors)
        if (f >= 1 && f <= 4) cam.hwBinCapable[f - 1] = 1;
}

// The list's order becomes the mode index; entries past the new count are left as they were.
void VRSSensorProfile::SetSensorModes(VRSCamera& cam, std::initializer_list<int32_t> ids) {
    cam.hasSensorModes = 1;
    cam.sensorModeCount = uint8_t(ids.size());
    int i = 0;
    for (int32_t id : ids) cam.sensorModeIds[i++] = id;
}
