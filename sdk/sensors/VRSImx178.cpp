#include "VRSImx178.h"

#include <algorithm>
#include <cmath>

#include "VRSImx178Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegAdcDepth = 0x300D, kRegOutputDepth = 0x3059;  // 2: 14-bit, 0: 10-bit
constexpr uint16_t kRegWidth = 0x319E, kRegHeight = 0x31A2;

// The sensor reads whole blocks: a window is at least this wide, and has two more lines.
constexpr uint32_t kMinWidth = 84, kExtraLines = 2;
constexpr int64_t kMinShutter = 8;  // the shutter line

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx178,
    .hold = 0x3007,
    .streaming = {{}, imx178::kStart, 25, imx178::kStop, {}},
    .initProgram = imx178::kInitProgram,
    // The sensor emits 17 lines before its window.
    .init = {H::InitOrder::FpgaResetLast, 17},
    .gain = {.reg = 0x301F, .hcgReg = 0x301B, .hcgOn = 0x1E},
    .offset = {.reg = 0x3015, .narrowDivisor = 16},
    .start = {.regX = 0x319C, .regY = 0x31A0, .stepX = {4, 4, 12, 8}},
    .shutter = {.reg = 0x3034},  // 3 bytes: the exposure's first line
    .lowPower = {.form = H::LowPowerForm::DriveStop},
};

}  // namespace

VRSImx178::VRSImx178(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx178::~VRSImx178() {
    Shutdown();
}

bool VRSImx178::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const bool wide = is16Bit;
    {
        auto hold = Hold();
        hold.Write(kRegWidth, std::max(b * imgWidth, kMinWidth), 2);
        hold.Write(kRegHeight, b * imgHeight + kExtraLines, 2);
        Fx3ImgSenWrite(kRegAdcDepth, uint16_t(wide ? 2 : 0));
        Fx3ImgSenWrite(kRegOutputDepth, uint16_t(wide ? 2 : 0));
    }
    SetOutputSize(wide ? 2 : 0);
    // The black level's scale follows the readout depth.
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx178::ComputeTiming() const {
    // An unbinned picture of 2078 lines gives 2109 base lines.
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 31,
                                            .lineFloor = is16Bit ? 15.7f : 7.6f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = kMinShutter,
                                            .shutterLead = 0});
}
