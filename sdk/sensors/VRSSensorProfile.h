// The fixed attributes of one image sensor, and the helpers every sensor driver
// class uses to write them into its camera object.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "VRSCamera.h"

struct VRSSensorProfile {
    const char* sensorName;
    uint32_t maxWidth, maxHeight;
    float pixelSize;  // µm
    uint32_t bitDepth;
    float ePerAduAtMinGain;
    // Gain in 0.1 dB.
    int32_t gainMax, gainHCG, gainUnity, gainLowestReadNoise;
    int32_t offsetMax, offsetDefault, offsetUnity, offsetLowestReadNoise, offsetHCG;

    // Clears both names, then writes identity, geometry, ranges, presets and the
    // capabilities every model shares. The model name is the model table's, until
    // the device's product string replaces it.
    void Apply(VRSCamera& cam, bool colour) const;

    static bool IsOneOf(uint16_t productID, std::initializer_list<uint16_t> ids);
    static void SetCooled(VRSCamera& cam, uint8_t fanPowerDefault);
    // Sensor binning the user can switch, by the given factors.
    static void SetHardwareBin(VRSCamera& cam, std::initializer_list<int> factors);
    static void SetSensorModes(VRSCamera& cam, std::initializer_list<int32_t> ids);
};
