#include "VRSImx429.h"

#include <algorithm>

#include "VRSImx429Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegHold = 0x3034;
constexpr uint16_t kRegBinMode = 0x303C;  // 2: sensor bin 2
constexpr uint16_t kRegStartX = 0x3120, kRegStartY = 0x3122, kRegWidth = 0x3124, kRegHeight = 0x3126;
constexpr uint16_t kRegReadoutMode = 0x3200;
constexpr uint16_t kRegShutter = 0x3240;  // 3 bytes: the exposure's first line
constexpr uint16_t kRegHcg = 0x3510;
constexpr uint16_t kRegGain = 0x3514;
constexpr uint16_t kRegBlackLevel = 0x35C0;

constexpr VRSHoldSensor::Streaming kStreaming{{}, imx429::kStart, 30, imx429::kStop, {}};

}  // namespace

VRSImx429::VRSImx429(int index, uint16_t pid) : VRSHoldSensor(index, pid, kRegHold, kStreaming) {
    CamAttributesInit();
}

VRSImx429::~VRSImx429() {
    Shutdown();
}

void VRSImx429::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx429);
    P::SetHardwareBin(*this, {2});
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSImx429::CamInit() {
    return InitSensor(imx429::kInitProgram, {InitOrder::FpgaResetFirst, {}});
}

bool VRSImx429::CamLowPowerSet(bool on) {
    return FpgaLowPower(on);
}

bool VRSImx429::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const unsigned hcg = unsigned(gainHCG);
    const bool high = g >= hcg;
    auto hold = Hold();
    Fx3ImgSenWrite(kRegHcg, uint16_t(high ? 1 : 0));
    hold.Write(kRegGain, high ? g - hcg : g, 2);
    return true;
}

bool VRSImx429::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, o, 2);
    return true;
}

bool VRSImx429::CamStartPosSet() {
    return SetStartHeld({.regX = kRegStartX,
                         .regY = kRegStartY,
                         .stepX = {8, 8, 24, 8},
                         .stepY = {8, 8, 24, 8},
                         .inSensorBin = true});
}

bool VRSImx429::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    const bool bin2 = hardBin == 2;
    const uint32_t hb = bin2 ? 2 : 1;
    Fx3ImgSenWrite(kRegBinMode, uint16_t(bin2 ? 2 : 0));
    Fx3ImgSenWrite(kRegReadoutMode, uint16_t(bin2 ? 0x0D : 0x05));
    {
        auto hold = Hold();
        hold.Write(kRegWidth, b * imgWidth / hb, 2);
        hold.Write(kRegHeight, (b * imgHeight + 7) / 8 * 8 / hb, 2);
    }
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, is16Bit, 1, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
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

bool VRSImx429::CamExpTimeSet() {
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
