#include "VRSImx571.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx571{"IMX571", 6252, 4176, 3.76f, 16, 1.0941f, 550, 125, 8, 550, 2000, 20, 20, 1200, 25};

}  // namespace

VRSImx571::VRSImx571(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx571::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx571.Apply(*this, productID == 0x5714);
    P::SetCooled(*this, 70);
    hasFrameMemory = 1;
    hasBinOutMode = 1;
    P::SetHardwareBin(*this, {2, 3});
    P::SetSensorModes(*this, {0, 1});
    ReadIdentity(true);
}
