// Writes a model's fixed attributes into its camera object: the profile of the
// image sensor it carries and the features its row of the product table gives it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "VRSCamera.h"
#include "VRSProductTable.h"

struct VRSSensorProfile {
    // The camera's row among the products of `sensorClass`. An ID that is not one
    // of them gets a row of that class's first sensor with no model features.
    static vrs::Product ProductOf(uint16_t productID, vrs::SensorClass sensorClass);

    // Clears both names, then writes the sensor's identity, geometry, ranges and
    // presets, the capabilities every model shares, and the model's own: colour,
    // guide port, frame memory, trigger input and cooling. The model name is the
    // product table's, until the device's product string replaces it.
    static vrs::Product Apply(VRSCamera& cam, vrs::SensorClass sensorClass);

    static void SetCooled(VRSCamera& cam, uint8_t fanPowerDefault);
    // Sensor binning the user can switch, by the given factors.
    static void SetHardwareBin(VRSCamera& cam, std::initializer_list<int> factors);
    static void SetHardwareBin(VRSCamera& cam, std::span<const int> factors);
    static void SetSensorModes(VRSCamera& cam, std::initializer_list<int32_t> ids);

  private:
    static void ApplySensor(VRSCamera& cam, const vrs::SensorProfile& s, bool colour);
};
