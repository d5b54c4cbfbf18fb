#include "VRSImx183.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx183{"IMX183", 5544, 3684, 2.4f, 12, 3.795f, 270, 0, 116, 270, 250, 10, 20, 55, 10};

}  // namespace

VRSImx183::VRSImx183(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx183::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx183.Apply(*this, productID == 0x1830);
    hasST4Port = 1;
    hasFrameMemory = 1;
    P::SetHardwareBin(*this, {2, 3});
    ReadIdentity(true);
}
