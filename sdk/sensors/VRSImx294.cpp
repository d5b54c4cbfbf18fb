#include "VRSImx294.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx294{"IMX294", 4144, 2824, 4.63f, 14, 4.016f, 400, 120, 120, 400, 250, 5, 5, 70, 5};
constexpr P kImx492{"IMX492", 8288, 5648, 2.315f, 14, 4.549f, 400, 120, 229, 400, 250, 5, 5, 70, 5};

}  // namespace

VRSImx294::VRSImx294(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
}

void VRSImx294::CamAttributesInit() {
    if (deviceIndex < 0) return;
    const bool imx492 = productID == 0x2945;
    (imx492 ? kImx492 : kImx294).Apply(*this, productID == 0x2944);
    P::SetCooled(*this, 70);
    hasFrameMemory = 1;
    hasBinOutMode = 1;
    if (imx492) {
        // Always binned by 2 in the sensor: capable and on, but not the user's switch.
        gainDefault = 110;
        hwBinCapable[1] = 1;
        hardBinDefault = 1;
        binDefault = 1;
        hasHwBinShift = 1;
        hwBinShiftY[1] = -3;
    }
    ReadIdentity(true);
}
