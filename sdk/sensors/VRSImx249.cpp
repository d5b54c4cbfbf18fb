#include "VRSImx249.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx174{"IMX174", 1936, 1216, 5.86f, 12, 8.086f, 480, 0, 181, 240, 500, 10, 35, 60, 10};
constexpr P kImx249 = [] {
    P p = kImx174;
    p.sensorName = "IMX249";
    return p;
}();

}  // namespace

VRSImx249::VRSImx249(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx249::CamAttributesInit() {
    if (deviceIndex < 0) return;
    const bool imx174 = P::IsOneOf(productID, {0x1740, 0x1741});
    (imx174 ? kImx174 : kImx249).Apply(*this, productID == 0x1740);
    hasST4Port = 1;
    hasFrameMemory = imx174;
    hasBinOutMode = imx174;
    ReadIdentity(true);
}
