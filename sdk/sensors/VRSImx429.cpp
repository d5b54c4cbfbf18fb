#include "VRSImx429.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx429{"IMX429", 1944, 1472, 4.5f, 12, 6.318f, 550, 70, 160, 310, 1000, 12, 35, 150, 15};

}  // namespace

VRSImx429::VRSImx429(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx429::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx429.Apply(*this, false);
    hasST4Port = 1;
    hasFrameMemory = 1;
    P::SetHardwareBin(*this, {2});
    ReadIdentity(true);
}
