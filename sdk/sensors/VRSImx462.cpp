#include "VRSImx462.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// The IMX462 ranges follow from its high-conversion-gain step.
constexpr P kImx462 = [] {
    P p{"IMX462", 1944, 1096, 2.9f, 12, 3.014f, 0, 80, 96, 0, 500, 12, 20, 350, 17};
    p.gainMax = p.gainHCG + 720;
    p.gainLowestReadNoise = p.gainHCG + 300;
    return p;
}();
constexpr P kImx290{"IMX290", 1944, 1096, 2.9f, 12, 3.589f, 780, 60, 111, 360, 500, 10, 20, 250, 15};

}  // namespace

VRSImx462::VRSImx462(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx462::CamAttributesInit() {
    if (deviceIndex < 0) return;
    (productID == 0x2901 ? kImx290 : kImx462).Apply(*this, P::IsOneOf(productID, {0x4620, 0x462A}));
    hasST4Port = 1;
    hasFrameMemory = P::IsOneOf(productID, {0x2901, 0x4620, 0x4621});
    isTriggerSupported = productID == 0x462A;
    ReadIdentity(true);
}
