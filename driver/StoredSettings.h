// What the host's settings store holds for the driver: the chosen camera, and per
// camera (a section named by its serial number) the control values the settings
// dialog stored. Reading sends nothing to a camera.
#pragma once

#include <optional>
#include <string>

#include "x2/BasicIniUtilInterface.h"

class StoredSettings {
  public:
    // The chosen camera's serial number; "0" when none was stored.
    static std::string ChosenCamera(BasicIniUtilInterface& store);
    static void StoreChosenCamera(BasicIniUtilInterface& store, const std::string& serial);

    // The section's values; without a stored gain nothing else is read.
    static StoredSettings Read(BasicIniUtilInterface& store, const char* section);

    struct Balance {
        std::optional<int> value;
        bool automatic = false;
    };

    std::optional<int> gain, offset;
    Balance wbRed, wbGreen, wbBlue;
    int flip = 0;
    std::optional<int> sensorMode, usbBandwidth, pixelHardBin, pixelBinMode, pixelMonoBin, lensPower;
};
