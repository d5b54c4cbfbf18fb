#include "VRSImx432.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx432{"IMX432", 1608, 1104, 9.0f, 12, 25.243f, 625, 145, 280, 385, 1000, 12, 45, 130, 13};

}  // namespace

VRSImx432::VRSImx432(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx432::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx432.Apply(*this, false);
    hasST4Port = productID == 0x4321;
    if (productID == 0x4325) P::SetCooled(*this, 50);
    hasFrameMemory = 1;
    ReadIdentity(true);
}
