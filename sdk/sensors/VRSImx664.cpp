#include "VRSImx664.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx664{"IMX664", 2704, 1540, 2.9f, 12, 9.402f, 800, 180, 195, 453, 500, 3, 5, 60, 5};

}  // namespace

// The device identity is read here, after the attributes.
VRSImx664::VRSImx664(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
    ReadIdentity(true);
}

void VRSImx664::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx664.Apply(*this, true);
    hasST4Port = 1;
    hasFrameMemory = 1;
    P::SetHardwareBin(*this, {2});
}
