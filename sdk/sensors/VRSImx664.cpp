#include "VRSImx664.h"

#include "VRSImx664Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr VRSWindowSensor::Variant kVariant{.initProgram = imx664::kInitProgram,
                                            .frameOverhead = 54,
                                            .shutterLead = 1,
                                            .shutterMin = 8,
                                            .floor8 = 4.7f,
                                            .floor16 = 6.35f,
                                            .widthRate8 = 475.2f,
                                            .widthAdd8 = 0.56f,
                                            .widthRate16 = 396.0f,
                                            .widthAdd16 = 0.57f,
                                            .floorBin2 = 4.7f,
                                            .hcgBase = 153,
                                            .wideAdcMode = 2,
                                            .readoutList = true};

}  // namespace

// The device identity is read here, after the attributes.
VRSImx664::VRSImx664(int index, uint16_t pid) : VRSWindowSensor(index, pid, kVariant) {
    CamAttributesInit();
    CopyListedPath();
    ReadDeviceIdentity(true);
}

void VRSImx664::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx664);
    P::SetHardwareBin(*this, {2});
}
