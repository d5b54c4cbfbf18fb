#include "VRSImx178.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx178{"IMX178", 3096, 2078, 2.4f, 14, 0.92f, 510, 30, 0, 270, 1500, 50, 50, 750, 60};

}  // namespace

VRSImx178::VRSImx178(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx178::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx178.Apply(*this, P::IsOneOf(productID, {0x1780, 0x1782}));
    hasST4Port = 1;
    hasFrameMemory = P::IsOneOf(productID, {0x1780, 0x1781});
    isTriggerSupported = productID == 0x178B;
    ReadIdentity(true);
}
