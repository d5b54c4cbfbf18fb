#include "VRSImx533.h"

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx533{"IMX533", 3008, 3008, 3.76f, 14, 4.473f, 600, 125, 130, 600, 1500, 35, 50, 1000, 50};

}  // namespace

VRSImx533::VRSImx533(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    CamAttributesInit();
    if (deviceIndex < 0) return;
    ReadIdentity(true);
    ApplyFpgaVersionRules();
}

void VRSImx533::ApplyFpgaVersionRules() {
    if (fpgaVersion >= 30) return;
    longExposureThreshold = 2000000;
    lowPowerWakeLead = 1000000;
}

void VRSImx533::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx533.Apply(*this, P::IsOneOf(productID, {0x5330, 0x5334, 0x5336}));
    hasST4Port = P::IsOneOf(productID, {0x5330, 0x5331, 0x5336});
    if (P::IsOneOf(productID, {0x5334, 0x5335, 0x5339})) P::SetCooled(*this, 50);
    if (productID == 0x5336) {
        P::SetCooled(*this, 100);
        coolerPowerScale = 1.0f;
        coolerTuningAlt = 1;
    }
    if (productID == 0x5339) {
        hasFwTempControl = 1;
        hasNoiseRemoval = 1;
    }
    hasFrameMemory = 1;
    hasBinOutMode = 1;
    P::SetHardwareBin(*this, {2, 3});
    P::SetSensorModes(*this, {0, 1});
}
