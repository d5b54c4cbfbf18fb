#include "VRSImx428.h"

#include <algorithm>

#include "VRSImx428Map.h"
#include "VRSImx428Tables.h"
#include "VRSSensorProfile.h"

namespace {

using M = VRSImx428Map;

constexpr uint16_t kRegModeLines1 = 0x30E2, kRegModeLines2 = 0x30E3;

// Kept on the sensor with the window, then on the sensor's steps.
constexpr VRSHoldSensor::Design kDesign = M::Design({.sensorClass = vrs::SensorClass::Imx428,
                                                     .initProgram = imx428::kInitProgram,
                                                     .start = imx428::kStart,
                                                     .stop = imx428::kStop,
                                                     .keepWindow = true});

}  // namespace

VRSImx428::VRSImx428(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx428::~VRSImx428() {
    Shutdown();
}

bool VRSImx428::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const bool bin2 = hardBin == 2;
    windowWidth = (b * imgWidth + 7) / 8 * 8;
    windowHeight = (b * imgHeight + 7) / 8 * 8;
    modeLines1 = bin2 ? 14 : 12;
    modeLines2 = bin2 ? 10 : 8;
    Fx3ImgSenWrite(M::kRegBinMode, uint16_t(bin2 ? 2 : 0));
    Fx3ImgSenWrite(M::kRegReadoutMode, uint16_t(bin2 ? 0x2D : 0x25));
    Fx3ImgSenWrite(kRegModeLines1, uint16_t(bin2 ? 0x0E : 0x0C));
    Fx3ImgSenWrite(kRegModeLines2, uint16_t(bin2 ? 0x0A : 0x08));
    {
        auto hold = Hold();
        hold.Write(M::kRegWidth, InSensorBin(windowWidth), 2);
        hold.Write(M::kRegHeight, InSensorBin(windowHeight), 2);
    }
    SetOutputSize(1);
    return true;
}

VRSSensorTiming::Result VRSImx428::ComputeTiming() const {
    const bool bin2 = hardBin == 2;
    const float width = float(softBin * imgWidth);
    const float floor = std::max(bin2 ? 6.35f : 8.6f, width / 396.0f + (bin2 ? 2.8f : 0.5f));
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 28 + modeLines1 + modeLines2,
                                            .lineFloor = floor,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = int64_t(modeLines1),
                                            .shutterLead = 0,
                                            .exposureOffset = M::kExposureOffset});
}
