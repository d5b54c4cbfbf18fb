#include "VRSImx568.h"

#include <algorithm>
#include <cmath>

#include "VRSImx568Data.h"
#include "VRSImx568Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegLineClock = 0x30D8;  // 2 bytes: the line in the sensor's clock, minus 1
constexpr uint16_t kRegModeLines1 = 0x30E2, kRegModeLines2 = 0x30E3, kRegModeLines3 = 0x30E6;
constexpr uint16_t kRegWidth = 0x3124, kRegHeight = 0x3126;
constexpr uint16_t kRegAdcMode = 0x3200;  // 0x25 8-bit, 0x15 16-bit
constexpr uint16_t kRegOutputDepth = 0x3430;

constexpr float kSensorClockMhz = 74.25f;
constexpr int kSensorBins[] = {2};

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx568,
    .hold = 0x3034,
    .streaming = {{}, imx568::kStart, 20, imx568::kStop, {}},
    .initProgram = imx568::kInitProgram,
    .init = {H::InitOrder::FpgaResetFirst, {}},
    .gain = {.reg = 0x3514},
    .offset = {.reg = 0x35B4, .narrowDivisor = 16},
    // Kept on the sensor with the window, then on the sensor's steps.
    .start = {.regX = 0x3120,
              .regY = 0x3122,
              .stepX = {8, 8, 24, 8},
              .stepY = {8, 8, 24, 8},
              .inSensorBin = true,
              .keepWindow = true},
    .shutter = {.reg = 0x3240},  // 3 bytes: the exposure's first line
    .lowPower = {.form = H::LowPowerForm::None},
    .hardwareBin = kSensorBins,
};

}  // namespace

VRSImx568::VRSImx568(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx568::~VRSImx568() {
    // Called here because virtual calls made from the base destructor no longer reach this class's
    // overrides.
    Shutdown();
}

bool VRSImx568::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const bool bin2 = hardBin == 2, wide = is16Bit;
    windowWidth = (b * imgWidth + 7) / 8 * 8;
    windowHeight = (b * imgHeight + 7) / 8 * 8;
    const uint8_t* mode = bin2 ? imx568::kBin2 : imx568::kBin1;
    for (size_t i = 0; i < imx568::kBinRows; ++i) Fx3ImgSenWrite(imx568::kBinRegisters[i], uint16_t(mode[i]));
    // Each readout begins with lines the FPGA drops.
    FpgaImgCropSet(0, bin2 ? 37 : 69);
    Fx3ImgSenWrite(kRegAdcMode, uint16_t(wide ? 0x15 : 0x25));
    Fx3ImgSenWrite(kRegOutputDepth, uint16_t(wide ? 1 : 2));
    const imx568::ModeLines lines = (bin2 ? imx568::kLinesBin2 : imx568::kLinesBin1)[wide ? 1 : 0];
    Fx3ImgSenWrite(kRegModeLines1, lines.first);
    Fx3ImgSenWrite(kRegModeLines2, lines.second);
    Fx3ImgSenWrite(kRegModeLines3, lines.third);
    modeLines1 = uint32_t(lines.first) + lines.second + lines.third;
    modeLines2 = lines.second;
    {
        auto hold = Hold();
        hold.Write(kRegWidth, InSensorBin(windowWidth), 2);
        hold.Write(kRegHeight, InSensorBin(windowHeight), 2);
    }
    SetOutputSize(wide ? 1 : 4);
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx568::ComputeTiming() const {
    const bool bin2 = hardBin == 2, wide = is16Bit;
    const float width = float(softBin * imgWidth);
    const float fixed = bin2 ? (wide ? 3.65f : 2.65f) : (wide ? 6.8f : 4.7f);
    // The fixed floor holds for narrower images and the width term for the widest. Unbinned 16-bit
    // at 2472 columns gives 2472 / 396 + 0.6 = 6.84, just above 6.8.
    const float floor = std::max(fixed, width / (wide ? 396.0f : 594.0f) + 0.6f);
    // Unbinned, a window of 2064 lines with the initial mode lines (6 + 42 + 18 = 66) gives 2064 +
    // 86 + 66 = 2216 lines.
    const uint32_t v0 = (bin2 ? windowHeight / 2 + 56 : windowHeight + 86) + modeLines1;
    return VRSSensorTiming::Compute(*this, {.baseLines = v0,
                                            .lineFloor = floor,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = int64_t(modeLines2) + 4,
                                            .shutterLead = 0,
                                            .exposureOffset = 2.47f});
}

void VRSImx568::WriteExposure(const VRSSensorTiming::Result& t) {
    VRSHoldSensor::WriteExposure(t);
    // The sensor's own line follows the line the timing settled on.
    VRSRegisterHold::WriteValue(*this, kRegLineClock,
                                uint32_t(std::trunc(kSensorClockMhz * t.actualLineTime)) - 1, 2);
}
