#include "VRSImx462.h"

#include <algorithm>
#include <cmath>

#include "VRSImx462Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegGainMode = 0x3009;  // bit 0 12-bit readout, bit 4 high conversion gain
constexpr uint16_t kRegGain = 0x3014;
constexpr uint16_t kRegHeight = 0x303E, kRegWidth = 0x3042;

constexpr uint8_t kHcgBit = 0x10, kHighBitDepthBit = 0x01;
// The sensor emits this many lines before its window.
constexpr uint16_t kLeadLines = 7;

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx462,
    .hold = 0x3001,
    .streaming = {{}, imx462::kStart, 25, imx462::kStop, {}},
    .initProgram = imx462::kInitProgram,
    .init = {H::InitOrder::FpgaResetFirst, {}},
    .offset = {.reg = 0x300A, .narrowDivisor = 4},
    .start = {.regX = 0x3040, .regY = 0x303C, .stepX = {4, 4, 12, 8}},
    .shutter = {.reg = 0x3020},  // 3 bytes: the exposure's first line
    .lowPower = {.pauseOnEntry = 1, .pauseOnExit = 5},
};

}  // namespace

VRSImx462::VRSImx462(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx462::~VRSImx462() {
    Shutdown();
}

bool VRSImx462::CamInit() {
    return InitSensor([this] {
        FpgaImgCropSet(0, kLeadLines);
        isHighBitDepth = false;
        hcgBits = 0;
    });
}

// With the switch at 80, gain 79 gives code 26 and no bit, while gain 200 gives (200 - 80) / 3 =
// 40 with bit 0x10. Remainders are dropped.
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

bool VRSImx462::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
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
    SetOutputSize(wide ? 1 : 0);
    // The black level's scale follows the readout depth.
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx462::ComputeTiming() const {
    // An unbinned image of 1096 rows gives 1096 + 19 = 1115 base lines.
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 19,
                                            .lineFloor = is16Bit ? 14.4f : 6.6f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 1,
                                            .shutterLead = 1});
}
