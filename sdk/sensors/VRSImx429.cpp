#include "VRSImx429.h"

#include <algorithm>

#include "VRSImx428Map.h"
#include "VRSImx429Tables.h"
#include "VRSSensorProfile.h"

namespace {

using M = VRSImx428Map;

constexpr VRSHoldSensor::Design kDesign = M::Design({.sensorClass = vrs::SensorClass::Imx429,
                                                     .initProgram = imx429::kInitProgram,
                                                     .start = imx429::kStart,
                                                     .stop = imx429::kStop});

}  // namespace

VRSImx429::VRSImx429(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx429::~VRSImx429() {
    Shutdown();
}

bool VRSImx429::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const bool bin2 = hardBin == 2;
    Fx3ImgSenWrite(M::kRegBinMode, uint16_t(bin2 ? 2 : 0));
    Fx3ImgSenWrite(M::kRegReadoutMode, uint16_t(bin2 ? 0x0D : 0x05));
    {
        auto hold = Hold();
        hold.Write(M::kRegWidth, InSensorBin(b * imgWidth), 2);
        hold.Write(M::kRegHeight, InSensorBin((b * imgHeight + 7) / 8 * 8), 2);
    }
    SetOutputSize(1);
    return true;
}

VRSSensorTiming::Result VRSImx429::ComputeTiming() const {
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 42,
                                            .lineFloor = hardBin == 2 ? 4.3f : 8.05f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 8,
                                            .shutterLead = 0,
                                            .exposureOffset = M::kExposureOffset});
}
