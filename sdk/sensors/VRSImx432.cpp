#include "VRSImx432.h"

#include <algorithm>

#include "VRSImx432Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegHold = 0x3034;
constexpr uint16_t kRegStartX = 0x3120, kRegStartY = 0x3122, kRegWidth = 0x3124, kRegHeight = 0x3126;
constexpr uint16_t kRegReadoutA = 0x3221, kRegReadoutB = 0x3225;  // 0x16 slow, 0x20 fast
constexpr uint16_t kRegShutter = 0x3240;                          // 3 bytes: the exposure's first line
constexpr uint16_t kRegHcg = 0x3510;
constexpr uint16_t kRegGain = 0x3514;
constexpr uint16_t kRegBlackLevel = 0x35C0;

constexpr float kSlowFps = 85;

constexpr VRSHoldSensor::Streaming kStreaming{{}, imx432::kStart, 30, imx432::kStop, {}};

}  // namespace

VRSImx432::VRSImx432(int index, uint16_t pid) : VRSHoldSensor(index, pid, kRegHold, kStreaming) {
    CamAttributesInit();
}

VRSImx432::~VRSImx432() {
    Shutdown();
}

void VRSImx432::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx432);
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSImx432::CamInit() {
    return InitSensor(imx432::kInitProgram, {InitOrder::FpgaResetFirst, {}}, [this] { isHighGain = false; });
}

bool VRSImx432::CamLowPowerSet(bool on) {
    return FpgaLowPower(on);
}

bool VRSImx432::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const unsigned hcg = unsigned(gainHCG);
    const bool high = g >= hcg;
    {
        auto hold = Hold();
        Fx3ImgSenWrite(kRegHcg, uint16_t(high ? 1 : 0));
        hold.Write(kRegGain, high ? g - hcg : g, 2);
    }
    const bool highGain = g > kHighGain;
    if (highGain != isHighGain) {
        isHighGain = highGain;
        CamExpTimeSet();
    }
    return true;
}

bool VRSImx432::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, o, 2);
    return true;
}

bool VRSImx432::CamStartPosSet() {
    return SetStartHeld(
        {.regX = kRegStartX, .regY = kRegStartY, .stepX = {8, 8, 24, 8}, .stepY = {16, 16, 48, 16}});
}

bool VRSImx432::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    {
        auto hold = Hold();
        hold.Write(kRegWidth, (b * imgWidth + 7) / 8 * 8, 2);
        hold.Write(kRegHeight, (b * imgHeight + 15) / 16 * 16, 2);
    }
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, is16Bit, 1, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    return true;
}

bool VRSImx432::SlowReadout() const {
    return isHighGain || 1000000.0f / VRSSensorTiming::BudgetOf(*this).period < kSlowFps;
}

VRSSensorTiming::Result VRSImx432::ComputeTiming() const {
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 72,
                                            .lineFloor = SlowReadout() ? 9.8f : 6.75f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 12,
                                            .shutterLead = 0,
                                            .exposureOffset = 4.997f});
}

bool VRSImx432::CamExpTimeSet() {
    VRSLock lock(programMutex);
    const VRSSensorTiming::Result t = ComputeTiming();
    const uint16_t readout = SlowReadout() ? 0x16 : 0x20;
    VRSSensorTiming::Publish(*this, t);
    {
        auto hold = Hold();
        Fx3ImgSenWrite(kRegReadoutA, readout);
        Fx3ImgSenWrite(kRegReadoutB, readout);
        hold.Write(kRegShutter, t.shutter, 3);
    }
    VRSSensorTiming::Program(*this, t, true);
    return true;
}
