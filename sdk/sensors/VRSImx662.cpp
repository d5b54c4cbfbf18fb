/*
 * Drives the IMX662 through VRSHoldSensor: a constant design names the registers and programs the
 * base class works with, and the overrides add this sensor's own gain, geometry and line timing.
 * CamGainSet takes its register values from GainRegistersOf, a pure function. CamResolutionSet
 * programs the bit depths and the window, then the output size, and sends the black level again.
 */
#include "VRSImx662.h"

#include <algorithm>

#include "VRSImx662Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegAdcDepth = 0x3022, kRegOutputDepth = 0x3023;  // 1: 12-bit, 0: 10-bit
constexpr uint16_t kRegHcg = 0x3030;
constexpr uint16_t kRegWidth = 0x303E, kRegHeight = 0x3046;
constexpr uint16_t kRegGain = 0x3070;
constexpr uint16_t kRegGainRange = 0x3C45;  // protected

// The conversion-gain range's upper part: the analog stage then counts from here.
constexpr unsigned kUpperRange = 453;

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx662,
    .hold = 0x3001,
    .streaming = {{}, imx662::kStart, 30, imx662::kStop, {}},
    .initProgram = imx662::kInitProgram,
    .init = {H::InitOrder::FpgaResetLast, {}},
    .offset = {.reg = 0x30DC},
    .start = {.regX = 0x303C, .regY = 0x3044},
    .shutter = {.reg = 0x3050},  // 3 bytes: the exposure's first line
    .lowPower = {.form = H::LowPowerForm::None},
    .binOutMode = true,
};

}  // namespace

VRSImx662::VRSImx662(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx662::~VRSImx662() {
    Shutdown();
}

// The code drops back at a range change: gain 453 gives (453 - 153) / 3 = 100 with range 0x3A,
// while 454 gives (454 - 219) / 3 = 78 with 0x20. hcgGain must be at least 153, or g - 153 wraps
// below zero.
VRSImx662::GainRegisters VRSImx662::GainRegistersOf(unsigned g, unsigned hcgGain) {
    if (g < hcgGain) return {uint16_t(g / 3), 0, 0x3A};
    if (g <= kUpperRange) return {uint16_t((g - 153) / 3), 1, 0x3A};
    return {uint16_t((g - 219) / 3), 1, 0x20};
}

bool VRSImx662::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const GainRegisters r = GainRegistersOf(g, unsigned(gainHCG));
    Fx3ImgSenCrypWrite(kRegGainRange, r.range);
    // Declared after the lock and so destroyed before it: the hold ends while programMutex is
    // still taken.
    auto hold = Hold();
    Fx3ImgSenWrite(kRegHcg, uint16_t(r.hcg));
    hold.Write(kRegGain, r.code, 2);
    return true;
}

bool VRSImx662::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const bool wide = is16Bit;
    Fx3ImgSenWrite(kRegAdcDepth, uint16_t(wide ? 1 : 0));
    Fx3ImgSenWrite(kRegOutputDepth, uint16_t(wide ? 1 : 0));
    {
        auto hold = Hold();
        // Rounded up to a multiple of 16 sensor columns: 1 x 1925 becomes 1936.
        hold.Write(kRegWidth, (b * imgWidth + 15) / 16 * 16, 2);
        hold.Write(kRegHeight, b * imgHeight, 2);
    }
    SetOutputSize(wide ? 1 : 0);
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx662::ComputeTiming() const {
    // Only the pixel rate bounds the line.
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 38,
                                            .lineFloor = 0,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 4,
                                            .shutterLead = 0,
                                            .evenFrame = true});
}
