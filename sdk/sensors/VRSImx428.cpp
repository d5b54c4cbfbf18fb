#include "VRSImx428.h"

#include <algorithm>

#include "VRSImx428Data.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegBinMode = 0x303C;  // 2: sensor bin 2
constexpr uint16_t kRegModeLines1 = 0x30E2, kRegModeLines2 = 0x30E3;
constexpr uint16_t kRegWidth = 0x3124, kRegHeight = 0x3126;
constexpr uint16_t kRegReadoutMode = 0x3200;

constexpr int kSensorBins[] = {2};

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx428,
    .hold = 0x3034,
    .streaming = {{}, imx428::kStart, 30, imx428::kStop, {}},
    .initProgram = imx428::kInitProgram,
    .init = {H::InitOrder::FpgaResetFirst, {}},
    .gain = {.reg = 0x3514, .hcgReg = 0x3510},
    .offset = {.reg = 0x35C0},
    // Kept on the sensor with the window, then on the sensor's steps.
    .start = {.regX = 0x3120,
              .regY = 0x3122,
              .stepX = {8, 8, 24, 8},
              .stepY = {8, 8, 24, 8},
              .inSensorBin = true,
              .keepWindow = true},
    .shutter = {.reg = 0x3240},  // 3 bytes: the exposure's first line
    .hardwareBin = kSensorBins,
};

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
    Fx3ImgSenWrite(kRegBinMode, uint16_t(bin2 ? 2 : 0));
    Fx3ImgSenWrite(kRegReadoutMode, uint16_t(bin2 ? 0x2D : 0x25));
    Fx3ImgSenWrite(kRegModeLines1, uint16_t(bin2 ? 0x0E : 0x0C));
    Fx3ImgSenWrite(kRegModeLines2, uint16_t(bin2 ? 0x0A : 0x08));
    {
        auto hold = Hold();
        hold.Write(kRegWidth, InSensorBin(windowWidth), 2);
        hold.Write(kRegHeight, InSensorBin(windowHeight), 2);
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
                                            .exposureOffset = 4.997f});
}
