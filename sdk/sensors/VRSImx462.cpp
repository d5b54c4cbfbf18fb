#include "VRSImx462.h"

#include <algorithm>
#include <cmath>

#include "VRSImx462Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegHold = 0x3001;
constexpr uint16_t kRegGainMode = 0x3009;  // bit 0 12-bit readout, bit 4 high conversion gain
constexpr uint16_t kRegBlackLevel = 0x300A;
constexpr uint16_t kRegGain = 0x3014;
constexpr uint16_t kRegShutter = 0x3020;  // 3 bytes: the exposure's first line
constexpr uint16_t kRegStartY = 0x303C, kRegHeight = 0x303E, kRegStartX = 0x3040, kRegWidth = 0x3042;

constexpr uint8_t kHcgBit = 0x10, kHighBitDepthBit = 0x01;
// The sensor emits this many lines before its window.
constexpr uint16_t kLeadLines = 7;

constexpr VRSHoldSensor::Streaming kStreaming{{}, imx462::kStart, 25, imx462::kStop, {}};

}  // namespace

VRSImx462::VRSImx462(int index, uint16_t pid) : VRSHoldSensor(index, pid, kRegHold, kStreaming) {
    CamAttributesInit();
}

VRSImx462::~VRSImx462() {
    Shutdown();
}

void VRSImx462::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx462);
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSImx462::CamInit() {
    return InitSensor(imx462::kInitProgram, {InitOrder::FpgaResetFirst, {}}, [this] {
        FpgaImgCropSet(0, kLeadLines);
        isHighBitDepth = false;
        hcgBits = 0;
    });
}

bool VRSImx462::CamLowPowerSet(bool on) {
    return FpgaLowPower(on, 1, 5);
}

VRSImx462::GainRegisters VRSImx462::GainRegistersOf(unsigned g, unsigned hcgGain) {
    // Above the switch the code counts from it: the register's 0..240 spans the rest
    // of the range, as gainMax = HCG + 720 implies.
    if (g >= hcgGain) return {uint8_t(std::min(240u, (g - hcgGain) / 3)), kHcgBit};
    return {uint8_t(g / 3), 0};
}

bool VRSImx462::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const GainRegisters r = GainRegistersOf(g, unsigned(gainHCG));
    hcgBits = r.hcgBits;
    auto hold = Hold();
    Fx3ImgSenWrite(kRegGainMode, uint16_t(hcgBits | (isHighBitDepth ? kHighBitDepthBit : 0)));
    Fx3ImgSenWrite(kRegGain, uint16_t(r.code));
    return true;
}

bool VRSImx462::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, is16Bit ? o : o / 4, 2);
    return true;
}

bool VRSImx462::CamStartPosSet() {
    return SetStartHeld({.regX = kRegStartX, .regY = kRegStartY, .stepX = {4, 4, 12, 8}});
}

bool VRSImx462::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    const bool wide = is16Bit;
    isHighBitDepth = wide;
    {
        auto hold = Hold();
        hold.Write(kRegWidth, b * imgWidth, 2);
        hold.Write(kRegHeight, b * imgHeight, 2);
        const uint8_t* values = wide ? imx462::kReadout16Bit : imx462::kReadout8Bit;
        for (size_t i = 0; i < imx462::kReadoutRows; ++i)
            Fx3ImgSenWrite(imx462::kReadoutRegisters[i], uint16_t(values[i]));
        Fx3ImgSenWrite(kRegGainMode, uint16_t(hcgBits | (isHighBitDepth ? kHighBitDepthBit : 0)));
    }
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, wide ? 1 : 0, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    // The black level's scale follows the readout depth.
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx462::ComputeTiming() const {
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 19,
                                            .lineFloor = is16Bit ? 14.4f : 6.6f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 1,
                                            .shutterLead = 1});
}

bool VRSImx462::CamExpTimeSet() {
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
