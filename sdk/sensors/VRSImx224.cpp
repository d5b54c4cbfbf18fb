#include "VRSImx224.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx224{"IMX224", 1304, 976, 3.75f, 12, 4.746f, 780, 60, 135, 360, 500, 10, 20, 200, 12};

}  // namespace

VRSImx224::VRSImx224(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx224::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx224.Apply(*this, true);
    hasST4Port = 1;
    ReadIdentity(true);
}
