#include "VRSImx178.h"

#include <algorithm>
#include <cmath>

#include "VRSImx178Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegHold = 0x3007;
constexpr uint16_t kRegAdcDepth = 0x300D, kRegOutputDepth = 0x3059;  // 2: 14-bit, 0: 10-bit
constexpr uint16_t kRegBlackLevel = 0x3015;
constexpr uint16_t kRegHcg = 0x301B;
constexpr uint16_t kRegGain = 0x301F;
constexpr uint16_t kRegShutter = 0x3034;  // 3 bytes: the exposure's first line
constexpr uint16_t kRegStartX = 0x319C, kRegWidth = 0x319E, kRegStartY = 0x31A0, kRegHeight = 0x31A2;

constexpr uint16_t kHcgOn = 0x1E;
// The sensor reads whole blocks: a window is at least this wide, and has two more lines.
constexpr uint32_t kMinWidth = 84, kExtraLines = 2;
// The sensor emits this many lines before its window.
constexpr uint16_t kLeadLines = 17;
constexpr int64_t kMinShutter = 8;  // the shutter line

constexpr VRSHoldSensor::Streaming kStreaming{{}, imx178::kStart, 25, imx178::kStop, {}};

}  // namespace

VRSImx178::VRSImx178(int index, uint16_t pid) : VRSHoldSensor(index, pid, kRegHold, kStreaming) {
    CamAttributesInit();
}

VRSImx178::~VRSImx178() {
    Shutdown();
}

void VRSImx178::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx178);
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSImx178::CamInit() {
    return InitSensor(imx178::kInitProgram, {InitOrder::FpgaResetLast, kLeadLines});
}

bool VRSImx178::CamLowPowerSet(bool on) {
    // The FPGA only stops driving the sensor; it has no low-power state of its own.
    VRSLock lock(programMutex);
    return FpgaDrvStop(on);
}

bool VRSImx178::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const unsigned hcg = unsigned(gainHCG);
    const bool high = g >= hcg;
    auto hold = Hold();
    Fx3ImgSenWrite(kRegHcg, uint16_t(high ? kHcgOn : 0));
    hold.Write(kRegGain, high ? g - hcg : g, 2);
    return true;
}

bool VRSImx178::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, is16Bit ? o : o / 16, 2);
    return true;
}

bool VRSImx178::CamStartPosSet() {
    return SetStartHeld({.regX = kRegStartX, .regY = kRegStartY, .stepX = {4, 4, 12, 8}});
}

bool VRSImx178::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    const bool wide = is16Bit;
    {
        auto hold = Hold();
        hold.Write(kRegWidth, std::max(b * imgWidth, kMinWidth), 2);
        hold.Write(kRegHeight, b * imgHeight + kExtraLines, 2);
        Fx3ImgSenWrite(kRegAdcDepth, uint16_t(wide ? 2 : 0));
        Fx3ImgSenWrite(kRegOutputDepth, uint16_t(wide ? 2 : 0));
    }
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, wide ? 2 : 0, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    // The black level's scale follows the readout depth.
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx178::ComputeTiming() const {
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 31,
                                            .lineFloor = is16Bit ? 15.7f : 7.6f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = kMinShutter,
                                            .shutterLead = 0});
}

bool VRSImx178::CamExpTimeSet() {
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
