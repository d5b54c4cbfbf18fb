#include "VRSImx224.h"

#include <algorithm>

#include "VRSImx224Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegAdcDepth = 0x3005;  // 1: 12-bit, 0: 10-bit
constexpr uint16_t kRegReadoutMode = 0x3006;
constexpr uint16_t kRegHeight = 0x303A, kRegWidth = 0x303E;
constexpr uint16_t kRegOutputDepth = 0x3044;

// The sensor emits this many pixels and lines before its window.
constexpr uint16_t kLeadPixels = 4, kLeadLines = 7;

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx224,
    .hold = 0x3001,
    .streaming = {{}, imx224::kStart, 20, imx224::kStop, {}},
    .initProgram = imx224::kInitProgram,
    .init = {H::InitOrder::FpgaResetLast, {}},
    // The high conversion gain is bit 4 of the gain mode.
    .gain = {.reg = 0x3014, .hcgReg = 0x3009, .hcgOn = 0x10},
    .offset = {.reg = 0x300A, .narrowDivisor = 4},
    .start = {.regX = 0x303C, .regY = 0x3038, .stepX = {4, 4, 12, 8}},
    // One line before the exposure's first. Its exposures are the sensor's shutter
    // or, when long, the FPGA's alone.
    .shutter = {.reg = 0x3020, .inTrigger = false},
};

}  // namespace

VRSImx224::VRSImx224(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx224::~VRSImx224() {
    Shutdown();
}

bool VRSImx224::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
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
    SetOutputSize(wide ? 1 : 0);
    // The black level's scale follows the readout depth.
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx224::ComputeTiming() const {
    // The lines are counted before software binning: 976 lines at softBin 1 and 488 at softBin 2
    // both give 992.
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 16,
                                            .lineFloor = is16Bit ? 13.8f : 6.55f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 2,
                                            .shutterLead = 1});
}
