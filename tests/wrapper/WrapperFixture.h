// The wrapper over Merrow 455 cameras on the virtual bus, with the public calls at hand
// to look at what the wrapper left in the camera.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CVarenstar.h"
#include "VRSApi.h"
#include "VirtualRig.h"

namespace vrs::test {

inline constexpr uint16_t kMerrowColour = 0x4554;
inline constexpr uint16_t kMerrowMono = 0x4555;

class WrapperTest : public testing::Test {
  protected:
    // Plugs a camera whose serial is serialFor(pid, n).
    RigCamera& plug(uint16_t pid = kMerrowColour, int n = 1);
    // Plugs one camera and connects the wrapper to it.
    void plugAndConnect(uint16_t pid = kMerrowColour);
    int idOf(const std::string& serial);

    // The camera's own values, read around the wrapper.
    int64_t configInt(_VRSConfig config);
    bool configBool(_VRSConfig config);
    double configDouble(_VRSConfig config);
    _VRSConfigAttributes attributes(_VRSConfig config);

    VirtualRig rig{false};
    RigCamera* cam = nullptr;
    int cameraId = -1;
    CVarenstar wrapper;  // after the rig: gone before the bus is
};

}  // namespace vrs::test
