/*
 * Builds the list of gain presets offered to the user as parallel label and value vectors, which
 * the two index lookups read. The list is a snapshot, so it must be rebuilt after the gain
 * changes.
 */
#include "CVarenstar.h"

#include <string>
#include <utility>

void CVarenstar::buildGainList() {
    gainValues.clear();
    gainLabels.clear();
    gainPresetCount = 0;
    const std::pair<const char*, int> entries[] = {
        {"High Conversion Gain (", gainHCG},      {"Lowest read noise (", gainLowestReadNoise},
        {"Highest dynamic range (", gainHDR},     {"Unity (", gainUnity},
        {"User value (", static_cast<int>(gain)},
    };
    for (const auto& [label, value] : entries) {
        gainLabels.push_back(label + std::to_string(value) + ")");
        gainValues.push_back(value);
        ++gainPresetCount;
    }
}

void CVarenstar::rebuildGainList() {
    long min = 0, max = 0;
    // Reads the camera's gain straight into the cached member, which buildGainList then uses for
    // the user entry.
    getGain(min, max, gain);
    buildGainList();
}

std::string CVarenstar::getGainLabelFromListAtIndex(unsigned index) const {
    return index < gainLabels.size() ? gainLabels[index] : "N/A";
}

int CVarenstar::getGainFromListAtIndex(unsigned index) const {
    return index < gainValues.size() ? gainValues[index] : gainHCG;
}
