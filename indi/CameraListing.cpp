#include "CameraListing.h"

#include <cstring>

namespace vrs::indi {

namespace {
std::string boundedText(const char* text, size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}
}  // namespace

std::string CameraListing::deviceNameOf(const _VRSCameraProperties& p) {
    std::string model = boundedText(p.modelName, sizeof p.modelName);
    // The custom ID the SDK appends in brackets can be changed by the user; the name must not.
    if (p.userCustomID[0] != 0) {
        const size_t bracket = model.rfind(" [");
        if (bracket != std::string::npos) model.resize(bracket);
    }
    return model + " " + boundedText(p.serialNumber, sizeof p.serialNumber);
}

std::vector<ListedCamera> CameraListing::enumerate() {
    std::vector<ListedCamera> cameras;
    const int count = VRSGetCameraCount();
    for (int i = 0; i < count; ++i) {
        ListedCamera c{};
        if (VRSGetCameraProperties(i, &c.properties) != VRS_OK) continue;
        c.deviceName = deviceNameOf(c.properties);
        cameras.push_back(std::move(c));
    }
    return cameras;
}

}  // namespace vrs::indi
