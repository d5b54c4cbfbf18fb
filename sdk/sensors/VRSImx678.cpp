#include "VRSImx678.h"

#include "VRSImx678Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr VRSWindowSensor::Variant kVariant{.initProgram = imx678::kInitProgram,
                                            .frameOverhead = 40,
                                            .shutterLead = 0,
                                            .shutterMin = 3,
                                            .floor8 = 6.8f,
                                            .floor16 = 7.25f,
                                            .widthRate8 = 712.8f,
                                            .widthAdd8 = 0,
                                            .widthRate16 = 594.0f,
                                            .widthAdd16 = 0,
                                            .floorBin2 = 6.8f,
                                            .hcgBase = 83,
                                            .wideAdcMode = 1,
                                            .readoutList = false};

}  // namespace

// The device identity is read here, after the attributes.
VRSImx678::VRSImx678(int index, uint16_t pid) : VRSWindowSensor(index, pid, kVariant) {
    CamAttributesInit();
    CopyListedPath();
    ReadDeviceIdentity(true);
}

void VRSImx678::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx678);
    P::SetHardwareBin(*this, {2});
}
