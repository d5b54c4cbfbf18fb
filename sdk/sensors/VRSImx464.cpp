#include "VRSImx464.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx464{"IMX464", 2712, 1538, 2.9f, 12, 2.995f, 650, 83, 95, 383, 250, 3, 4, 80, 4};

}  // namespace

VRSImx464::VRSImx464(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx464::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx464.Apply(*this, true);
    hasST4Port = 1;
    hasFrameMemory = productID == 0x4640;
    isTriggerSupported = productID == 0x464A;
    ReadIdentity(true);
}
