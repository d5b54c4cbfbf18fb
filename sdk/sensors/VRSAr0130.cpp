#include "VRSAr0130.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kAr0130{"AR0130", 1284, 964, 3.75f, 12, 4.45f, 360, 0, 130, 200, 500, 20, 70, 120, 20};

}  // namespace

VRSAr0130::VRSAr0130(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSAr0130::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kAr0130.Apply(*this, productID == 0x1302);
    hasST4Port = 1;
    ReadIdentity(true);
}
