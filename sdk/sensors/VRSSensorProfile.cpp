/*
 * Fills a camera object with the fixed attributes of its model. Apply finds the product row first,
 * because the row names the image sensor; it then writes that sensor's profile and lays the row's
 * own features over it. SetHardwareBin and SetSensorModes are separate steps that Apply does not
 * take. The features set here as flags are mostly switched on and not off, so they rely on the
 * values the camera object started with.
 */
#include "VRSSensorProfile.h"

#include <algorithm>
#include <cstring>

vrs::Product VRSSensorProfile::ProductOf(uint16_t productID, vrs::SensorClass sensorClass) {
    const vrs::Product* row = vrs::productOf(productID);
    // The class must match as well as the ID: a row of another class would bring the geometry and
    // ranges of a sensor this driver does not run.
    if (row && row->sensorClass == sensorClass) return *row;
    vrs::Product bare{.productId = productID, .sensorClass = sensorClass};
    // Table order decides which sensor an unlisted ID gets when a class has several. Only the
    // sensor is borrowed, not the neighbour's cooling, ports or colour.
    for (const auto& p : vrs::kProducts)
        if (p.sensorClass == sensorClass) {
            bare.sensor = p.sensor;
            break;
        }
    return bare;
}

vrs::Product VRSSensorProfile::Apply(VRSCamera& cam, vrs::SensorClass sensorClass) {
    const vrs::Product row = ProductOf(cam.productID, sensorClass);
    ApplySensor(cam, vrs::sensorProfileOf(row.sensor), row.colour);
    cam.hasST4Port = row.st4;
    cam.hasFrameMemory = row.frameMemory;
    cam.isTriggerSupported = row.trigger;
    if (row.cooling != vrs::Cooling::None) SetCooled(cam, row.fanPowerDefault);
    if (row.cooling == vrs::Cooling::HostAltTuning) {
        cam.coolerPowerScale = 1.0f;
        cam.coolerTuningAlt = 1;
    }
    if (row.cooling == vrs::Cooling::Firmware) {
        cam.hasFwTempControl = 1;
        cam.hasNoiseRemoval = 1;
    }
    return row;
}

void VRSSensorProfile::ApplySensor(VRSCamera& cam, const vrs::SensorProfile& s, bool colour) {
    std::memset(cam.modelName, 0, sizeof cam.modelName);
    std::memset(cam.sensorName, 0, sizeof cam.sensorName);
    const std::string_view model = vrs::modelNameOf(cam.productID);
    // Copying at most one byte less than the cleared field keeps a final NUL, since a string_view
    // brings none; a longer name is cut.
    std::memcpy(cam.modelName, model.data(), std::min(model.size(), sizeof cam.modelName - 1));
    std::memcpy(cam.sensorName, s.name.data(), std::min(s.name.size(), sizeof cam.sensorName - 1));

    cam.maxWidth = s.width;
    cam.maxHeight = s.height;
    cam.pixelSize = s.pixelSize;
    cam.bitDepth = s.bitDepth;
    cam.ePerAduAtMinGain = s.ePerAduAtMinGain;
    cam.maxBin = 4;
    if (colour) {
        cam.isColor = 1;
        cam.bayerPattern = 0;  // RGGB
        cam.supportsRgb24 = 1;
        cam.supportsMono8 = 1;
    }

    cam.gainMin = 0;
    cam.gainDefault = 0;
    cam.gainMax = s.gainMax;
    cam.gainHCG = s.gainHCG;
    cam.gainUnity = s.gainUnity;
    cam.gainLowestReadNoise = s.gainLowestReadNoise;
    cam.hasOffset = 1;
    cam.offsetMin = 0;
    cam.offsetMax = s.offsetMax;
    cam.offsetDefault = s.offsetDefault;
    cam.offsetHDR = s.offsetDefault;
    cam.offsetUnity = s.offsetUnity;
    cam.offsetLowestReadNoise = s.offsetLowestReadNoise;
    cam.offsetHCG = s.offsetHCG;

    cam.hasTempSensor = 1;
    cam.hasFpgaAutoWB = 1;
    cam.hasFpgaBin = 1;
    cam.hasImageMean = 1;
    cam.isFrameRateLimitSupported = 1;
    cam.isUsbBwLimitSupported = 1;
    // Sum or average binning is a per-model feature, not the core's default.
    cam.hasBinOutMode = 0;
}

void VRSSensorProfile::SetCooled(VRSCamera& cam, uint8_t fanPowerDefault) {
    cam.hasCooler = 1;
    cam.hasFan = 1;
    cam.hasLensHeater = 1;
    cam.fanPowerDefault = fanPowerDefault;
}

void VRSSensorProfile::SetHardwareBin(VRSCamera& cam, std::initializer_list<int> factors) {
    SetHardwareBin(cam, std::span<const int>(factors.begin(), factors.size()));
}

// Factor f sets entry f - 1, so {2} marks hwBinCapable[1]. Factors outside 1 to 4 are skipped, and
// an empty list still sets hasHardwareBin.
void VRSSensorProfile::SetHardwareBin(VRSCamera& cam, std::span<const int> factors) {
    cam.hasHardwareBin = 1;
    for (int f : factors)
        if (f >= 1 && f <= 4) cam.hwBinCapable[f - 1] = 1;
}

void VRSSensorProfile::SetSensorModes(VRSCamera& cam, std::initializer_list<int32_t> ids) {
    cam.hasSensorModes = 1;
    cam.sensorModeCount = uint8_t(ids.size());
    int i = 0;
    for (int32_t id : ids) cam.sensorModeIds[i++] = id;
}
