#include "VRSImx568.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx568{"IMX568", 2472, 2064, 2.74f, 12, 2.44f, 480, 0, 77, 240, 1000, 20, 35, 200, 20};

}  // namespace

// The device identity is read here, after the attributes.
VRSImx568::VRSImx568(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
    ReadIdentity(true);
}

void VRSImx568::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx568.Apply(*this, false);
    hasST4Port = 1;
    hasFrameMemory = 1;
    P::SetHardwareBin(*this, {2});
}
