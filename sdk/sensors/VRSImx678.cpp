#include "VRSImx678.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx678{"IMX678", 3856, 2180, 2.0f, 12, 9.478f, 750, 110, 195, 383, 500, 5, 8, 140, 8};

}  // namespace

// The device identity is read here, after the attributes.
VRSImx678::VRSImx678(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
    ReadIdentity(true);
}

void VRSImx678::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx678.Apply(*this, productID == 0x6780);
    hasST4Port = 1;
    hasFrameMemory = 1;
    P::SetHardwareBin(*this, {2});
}
