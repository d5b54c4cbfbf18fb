#include "VRSImx432.h"

#include <algorithm>

#include "VRSImx432Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegWidth = 0x3124, kRegHeight = 0x3126;
constexpr uint16_t kRegReadoutA = 0x3221, kRegReadoutB = 0x3225;  // 0x16 slow, 0x20 fast

constexpr float kSlowFps = 85;

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx432,
    .hold = 0x3034,
    .streaming = {{}, imx432::kStart, 30, imx432::kStop, {}},
    .initProgram = imx432::kInitProgram,
    .init = {H::InitOrder::FpgaResetFirst, {}},
    .gain = {.reg = 0x3514, .hcgReg = 0x3510},
    .offset = {.reg = 0x35C0},
    .start = {.regX = 0x3120, .regY = 0x3122, .stepX = {8, 8, 24, 8}, .stepY = {16, 16, 48, 16}},
    .shutter = {.reg = 0x3240},  // 3 bytes: the exposure's first line
};

}  // namespace

VRSImx432::VRSImx432(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx432::~VRSImx432() {
    Shutdown();
}

bool VRSImx432::CamInit() {
    return InitSensor([this] { isHighGain = false; });
}

bool VRSImx432::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    WriteGain(g);
    const bool highGain = g > kHighGain;
    if (highGain != isHighGain) {
        isHighGain = highGain;
        CamExpTimeSet();
    }
    return true;
}

bool VRSImx432::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    {
        auto hold = Hold();
        hold.Write(kRegWidth, (b * imgWidth + 7) / 8 * 8, 2);
        hold.Write(kRegHeight, (b * imgHeight + 15) / 16 * 16, 2);
    }
    SetOutputSize(1);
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

void VRSImx432::WriteExposure(const VRSSensorTiming::Result& t) {
    const uint16_t readout = SlowReadout() ? 0x16 : 0x20;
    Fx3ImgSenWrite(kRegReadoutA, readout);
    Fx3ImgSenWrite(kRegReadoutB, readout);
    VRSHoldSensor::WriteExposure(t);
}
