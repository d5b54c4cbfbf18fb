#include "VRSImx428.h"

#include <algorithm>

#include "VRSImx428Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegHold = 0x3034;
constexpr uint16_t kRegBinMode = 0x303C;  // 2: sensor bin 2
constexpr uint16_t kRegModeLines1 = 0x30E2, kRegModeLines2 = 0x30E3;
constexpr uint16_t kRegStartX = 0x3120, kRegStartY = 0x3122, kRegWidth = 0x3124, kRegHeight = 0x3126;
constexpr uint16_t kRegReadoutMode = 0x3200;
constexpr uint16_t kRegShutter = 0x3240;  // 3 bytes: the exposure's first line
constexpr uint16_t kRegHcg = 0x3510;
constexpr uint16_t kRegGain = 0x3514;
constexpr uint16_t kRegBlackLevel = 0x35C0;

constexpr VRSHoldSensor::Streaming kStreaming{{}, imx428::kStart, 30, imx428::kStop, {}};

}  // namespace

// The device identity is read here, after the attributes.
VRSImx428::VRSImx428(int index, uint16_t pid) : VRSHoldSensor(index, pid, kRegHold, kStreaming) {
    CamAttributesInit();
    CopyListedPath();
    ReadDeviceIdentity(true);
}

VRSImx428::~VRSImx428() {
    Shutdown();
}

void VRSImx428::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx428);
    P::SetHardwareBin(*this, {2});
}

bool VRSImx428::CamInit() {
    return InitSensor(imx428::kInitProgram, {InitOrder::FpgaResetFirst, {}},
                      [this] { windowWidth = windowHeight = 0; });
}

bool VRSImx428::CamLowPowerSet(bool on) {
    return FpgaLowPower(on);
}

bool VRSImx428::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const unsigned hcg = unsigned(gainHCG);
    const bool high = g >= hcg;
    auto hold = Hold();
    Fx3ImgSenWrite(kRegHcg, uint16_t(high ? 1 : 0));
    hold.Write(kRegGain, high ? g - hcg : g, 2);
    return true;
}

bool VRSImx428::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, o, 2);
    return true;
}

bool VRSImx428::CamStartPosSet() {
    VRSLock lock(programMutex);  // the window is read under it
    // Kept on the sensor with the window, then on the sensor's steps.
    return SetStartHeld({.regX = kRegStartX,
                         .regY = kRegStartY,
                         .stepX = {8, 8, 24, 8},
                         .stepY = {8, 8, 24, 8},
                         .inSensorBin = true},
                        std::array<uint32_t, 2>{windowWidth, windowHeight});
}

bool VRSImx428::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    const bool bin2 = hardBin == 2;
    const uint32_t hb = bin2 ? 2 : 1;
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
        hold.Write(kRegWidth, windowWidth / hb, 2);
        hold.Write(kRegHeight, windowHeight / hb, 2);
    }
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, is16Bit, 1, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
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

bool VRSImx428::CamExpTimeSet() {
    VRSLock lock(programMutex);
    const VRSSensorTiming::Result t = ComputeTiming();
    VRSSensorTiming::Publish(*this, t);
    {
        auto hold = Hold();
        hold.Write(kRegShutter, t.shutter, 3);
    }
    VRSSensorTiming::Program(*this, t, true);
    return true;
}
