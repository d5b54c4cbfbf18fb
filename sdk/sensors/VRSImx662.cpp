#include "VRSImx662.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx662{"IMX662", 1936, 1100, 2.9f, 12, 13.24f, 800, 210, 224, 520, 500, 2, 5, 100, 5};

}  // namespace

VRSImx662::VRSImx662(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx662::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx662.Apply(*this, productID == 0x6620);
    hasST4Port = 1;
    hasFrameMemory = 1;
    hasBinOutMode = 1;
    ReadIdentity(true);
}
