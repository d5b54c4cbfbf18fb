#include "VRSImx429.h"

#include <algorithm>

#include "VRSImx429Data.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegBinMode = 0x303C;  // 2: sensor bin 2
constexpr uint16_t kRegWidth = 0x3124, kRegHeight = 0x3126;
constexpr uint16_t kRegReadoutMode = 0x3200;

constexpr int kSensorBins[] = {2};

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx429,
    .hold = 0x3034,
    .streaming = {{}, imx429::kStart, 30, imx429::kStop, {}},
    .initProgram = imx429::kInitProgram,
    .init = {H::InitOrder::FpgaResetFirst, {}},
    .gain = {.reg = 0x3514, .hcgReg = 0x3510},
    .offset = {.reg = 0x35C0},
    .start =
        {.regX = 0x3120, .regY = 0x3122, .stepX = {8, 8, 24, 8}, .stepY = {8, 8, 24, 8}, .inSensorBin = true},
    .shutter = {.reg = 0x3240},  // 3 bytes: the exposure's first line
    .hardwareBin = kSensorBins,
};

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
    Fx3ImgSenWrite(kRegBinMode, uint16_t(bin2 ? 2 : 0));
    Fx3ImgSenWrite(kRegReadoutMode, uint16_t(bin2 ? 0x0D : 0x05));
    {
        auto hold = Hold();
        hold.Write(kRegWidth, InSensorBin(b * imgWidth), 2);
        hold.Write(kRegHeight, InSensorBin((b * imgHeight + 7) / 8 * 8), 2);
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
                                            .exposureOffset = 4.997f});
}
