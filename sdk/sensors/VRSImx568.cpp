#include "VRSImx568.h"

#include <algorithm>
#include <cmath>

#include "VRSImx568Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegHold = 0x3034;
constexpr uint16_t kRegLineClock = 0x30D8;  // 2 bytes: the line in the sensor's clock, minus 1
constexpr uint16_t kRegModeLines1 = 0x30E2, kRegModeLines2 = 0x30E3, kRegModeLines3 = 0x30E6;
constexpr uint16_t kRegStartX = 0x3120, kRegStartY = 0x3122, kRegWidth = 0x3124, kRegHeight = 0x3126;
constexpr uint16_t kRegAdcMode = 0x3200;  // 0x25 8-bit, 0x15 16-bit
constexpr uint16_t kRegShutter = 0x3240;  // 3 bytes: the exposure's first line
constexpr uint16_t kRegOutputDepth = 0x3430;
constexpr uint16_t kRegGain = 0x3514;
constexpr uint16_t kRegBlackLevel = 0x35B4;

constexpr float kSensorClockMhz = 74.25f;

constexpr VRSHoldSensor::Streaming kStreaming{{}, imx568::kStart, 20, imx568::kStop, {}};

}  // namespace

// The device identity is read here, after the attributes.
VRSImx568::VRSImx568(int index, uint16_t pid) : VRSHoldSensor(index, pid, kRegHold, kStreaming) {
    CamAttributesInit();
    CopyListedPath();
    ReadDeviceIdentity(true);
}

VRSImx568::~VRSImx568() {
    Shutdown();
}

void VRSImx568::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx568);
    P::SetHardwareBin(*this, {2});
}

bool VRSImx568::CamInit() {
    return InitSensor(imx568::kInitProgram, {InitOrder::FpgaResetFirst, {}},
                      [this] { windowWidth = windowHeight = 0; });
}

bool VRSImx568::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegGain, g, 2);
    return true;
}

bool VRSImx568::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, is16Bit ? o : o / 16, 2);
    return true;
}

bool VRSImx568::CamStartPosSet() {
    VRSLock lock(programMutex);  // the window is read under it
    // Kept on the sensor with the window, then on the sensor's steps.
    return SetStartHeld({.regX = kRegStartX,
                         .regY = kRegStartY,
                         .stepX = {8, 8, 24, 8},
                         .stepY = {8, 8, 24, 8},
                         .inSensorBin = true},
                        std::array<uint32_t, 2>{windowWidth, windowHeight});
}

bool VRSImx568::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    const bool bin2 = hardBin == 2, wide = is16Bit;
    const uint32_t hb = bin2 ? 2 : 1;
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
        hold.Write(kRegWidth, windowWidth / hb, 2);
        hold.Write(kRegHeight, windowHeight / hb, 2);
    }
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, wide ? 1 : 4, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx568::ComputeTiming() const {
    const bool bin2 = hardBin == 2, wide = is16Bit;
    const float width = float(softBin * imgWidth);
    const float fixed = bin2 ? (wide ? 3.65f : 2.65f) : (wide ? 6.8f : 4.7f);
    const float floor = std::max(fixed, width / (wide ? 396.0f : 594.0f) + 0.6f);
    const uint32_t v0 = (bin2 ? windowHeight / 2 + 56 : windowHeight + 86) + modeLines1;
    return VRSSensorTiming::Compute(*this, {.baseLines = v0,
                                            .lineFloor = floor,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = int64_t(modeLines2) + 4,
                                            .shutterLead = 0,
                                            .exposureOffset = 2.47f});
}

bool VRSImx568::CamExpTimeSet() {
    VRSLock lock(programMutex);
    const VRSSensorTiming::Result t = ComputeTiming();
    VRSSensorTiming::Publish(*this, t);
    {
        auto hold = Hold();
        hold.Write(kRegShutter, t.shutter, 3);
        hold.Write(kRegLineClock, uint32_t(std::trunc(kSensorClockMhz * t.actualLineTime)) - 1, 2);
    }
    VRSSensorTiming::Program(*this, t, true);
    return true;
}
