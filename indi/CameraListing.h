// The cameras attached when the driver starts, each with the INDI device name it is
// known by: the model and the serial number, so a client finds the same camera under
// the same name after a restart, whatever order the bus lists them in.
#pragma once

#include <string>
#include <vector>

#include "VRSApi.h"

namespace vrs::indi {

struct ListedCamera {
    _VRSCameraProperties properties;
    std::string deviceName;
};

class CameraListing {
  public:
    static std::vector<ListedCamera> enumerate();
    static std::string deviceNameOf(const _VRSCameraProperties& properties);
};

}  // namespace vrs::indi
