#include "VRSImx224.h"

#include <algorithm>

#include "VRSImx224Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegHold = 0x3001;
constexpr uint16_t kRegAdcDepth = 0x3005;  // 1: 12-bit, 0: 10-bit
constexpr uint16_t kRegReadoutMode = 0x3006;
constexpr uint16_t kRegGainMode = 0x3009;  // bit 4: high conversion gain
constexpr uint16_t kRegBlackLevel = 0x300A;
constexpr uint16_t kRegGain = 0x3014;
constexpr uint16_t kRegShutter = 0x3020;  // 3 bytes: one line before the exposure's first
constexpr uint16_t kRegStartY = 0x3038, kRegHeight = 0x303A, kRegStartX = 0x303C, kRegWidth = 0x303E;
constexpr uint16_t kRegOutputDepth = 0x3044;

constexpr uint8_t kHcgBit = 0x10;
// The sensor emits this many pixels and lines before its window.
constexpr uint16_t kLeadPixels = 4, kLeadLines = 7;

constexpr VRSHoldSensor::Streaming kStreaming{{}, imx224::kStart, 20, imx224::kStop, {}};

}  // namespace

VRSImx224::VRSImx224(int index, uint16_t pid) : VRSHoldSensor(index, pid, kRegHold, kStreaming) {
    CamAttributesInit();
}

VRSImx224::~VRSImx224() {
    Shutdown();
}

void VRSImx224::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx224);
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSImx224::CamInit() {
    return InitSensor(imx224::kInitProgram, {InitOrder::FpgaResetLast, {}});
}

bool VRSImx224::CamLowPowerSet(bool on) {
    return FpgaLowPower(on);
}

bool VRSImx224::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const unsigned hcg = unsigned(gainHCG);
    const bool high = g >= hcg;
    auto hold = Hold();
    Fx3ImgSenWrite(kRegGainMode, uint16_t(high ? kHcgBit : 0));
    hold.Write(kRegGain, high ? g - hcg : g, 2);
    return true;
}

bool VRSImx224::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, is16Bit ? o : o / 4, 2);
    return true;
}

bool VRSImx224::CamStartPosSet() {
    return SetStartHeld({.regX = kRegStartX, .regY = kRegStartY, .stepX = {4, 4, 12, 8}});
}

bool VRSImx224::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    const bool wide = is16Bit;
    {
        auto hold = Hold();
        hold.Write(kRegWidth, b * imgWidth, 2);
        hold.Write(kRegHeight, b * imgHeight, 2);
        Fx3ImgSenWrite(kRegOutputDepth, uint16_t(wide ? 0xE1 : 0xE0));
        Fx3ImgSenWrite(kRegAdcDepth, uint16_t(wide ? 1 : 0));
        Fx3ImgSenWrite(kRegReadoutMode, uint16_t(0));
    }
    FpgaImgCropSet(kLeadPixels, kLeadLines);
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, wide ? 1 : 0, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    // The black level's scale follows the readout depth.
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx224::ComputeTiming() const {
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 16,
                                            .lineFloor = is16Bit ? 13.8f : 6.55f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 2,
                                            .shutterLead = 1});
}

bool VRSImx224::CamExpTimeSet() {
    VRSLock lock(programMutex);
    const VRSSensorTiming::Result t = ComputeTiming();
    VRSSensorTiming::Publish(*this, t);
    {
        auto hold = Hold();
        hold.Write(kRegShutter, t.shutter, 3);
    }
    // Its exposures are the sensor's shutter or, when long, the FPGA's alone.
    VRSSensorTiming::Program(*this, t, false);
    return true;
}
