#include "VRSImx428.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx428{"IMX428", 3216, 2208, 4.5f, 12, 6.184f, 550, 70, 158, 310, 1000, 12, 35, 150, 15};

}  // namespace

// The device identity is read here, after the attributes.
VRSImx428::VRSImx428(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
    ReadIdentity(true);
}

void VRSImx428::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx428.Apply(*this, false);
    hasST4Port = productID == 0x4281;
    if (productID == 0x4285) P::SetCooled(*this, 50);
    hasFrameMemory = 1;
    P::SetHardwareBin(*this, {2});
}
