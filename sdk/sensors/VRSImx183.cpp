#include "VRSImx183.h"

#include <algorithm>
#include <cmath>

#include "VRSImx183Data.h"
#include "VRSImx183Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegStandby = 0x0000;  // 0 operating, 3 stopped, 0x10 low power
constexpr uint16_t kRegGain = 0x0009;     // 2 bytes
constexpr uint16_t kRegBlackLevel = 0x0045;
constexpr uint16_t kRegVStart = 0x006F;  // 2 bytes, sensor lines
constexpr uint16_t kRegVTrim = 0x0071;   // 2 bytes: line pairs the window leaves out

constexpr uint16_t kStandbyLowPower = 0x10, kStandbyOperating = 0;
constexpr uint16_t kGainCodeMax = 0x7A5;
constexpr int kSensorBins[] = {2, 3};

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx183,
    .streaming = {{}, imx183::kStart, 0, imx183::kStop, {}},
    .initProgram = imx183::kInitProgram,
    .init = {H::InitOrder::FpgaResetLast, {}},
    // 2 bytes: the exposure's first line.
    .shutter = {.reg = 0x000B, .bytes = 2, .inTrigger = false},
    .hardwareBin = kSensorBins,
};

// What the sensor emits before the picture, which the FPGA drops: sensor pixels of
// every line, and binned lines of every readout by sensor bin.
constexpr uint32_t kLeadPixels = 96;
uint32_t LeadLines(uint32_t hardBin) {
    return hardBin == 2 ? 4 : hardBin == 3 ? 6 : 18;
}

}  // namespace

VRSImx183::VRSImx183(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx183::~VRSImx183() {
    Shutdown();
}

bool VRSImx183::CamLowPowerSet(bool on) {
    VRSLock lock(programMutex);
    if (on)
        return Fx3ImgSenWrite(kRegStandby, kStandbyLowPower) && FpgaDrvStop(true) && FpgaSenLowPower(true);
    // Awake before the FPGA drives it again, or its data link does not come back.
    return FpgaSenLowPower(false) && Fx3ImgSenWrite(kRegStandby, kStandbyOperating) && FpgaDrvStop(false);
}

uint16_t VRSImx183::GainCode(unsigned g) {
    const float code = 2048.0f - 2048.0f * std::pow(10.0f, -float(g) / 200.0f);
    return uint16_t(std::min(float(kGainCodeMax), std::trunc(code)));
}

bool VRSImx183::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    return VRSRegisterHold::WriteValue(*this, kRegGain, GainCode(g), 2);
}

bool VRSImx183::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    return Fx3ImgSenWrite(kRegBlackLevel, uint16_t(o & 0xFF));
}

uint32_t VRSImx183::WindowLinesFor() const {
    const uint32_t hb = hardBin;
    const uint32_t extra = hb == 2 ? 10 : hb == 3 ? 6 : 2;
    return std::clamp(uint32_t(bin) * imgHeight + extra, kMinWindowLines, kSensorLines);
}

bool VRSImx183::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t hb = hardBin;
    const bool wide = is16Bit;
    windowLines = WindowLinesFor();
    VRSRegisterHold::WriteValue(*this, kRegVTrim, (kSensorLines - windowLines) / 2, 2);

    const imx183::ReadoutMode& mode = hb == 2   ? imx183::kSensorBin2
                                      : hb == 3 ? imx183::kSensorBin3
                                      : wide    ? imx183::kUnbinned16Bit
                                                : imx183::kUnbinned8Bit;
    for (size_t i = 0; i < imx183::kReadoutModeRegisters; ++i)
        Fx3ImgSenWrite(uint16_t(imx183::kReadoutModeFirst + i), uint16_t(mode.values[i]));

    const uint8_t formatCode = hb == 1 && !wide ? 0 : 1;
    SetOutputSize(formatCode);
    return true;
}

bool VRSImx183::CamStartPosSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin, s = softBin, hb = hardBin;
    const uint32_t sx = uint32_t(std::max(0, int32_t(startX)));
    const uint32_t sy = uint32_t(std::max(0, int32_t(startY)));
    const uint32_t y0 = b * sy;
    sensorStartX = b * sx;
    sensorStartY = y0;
    hwStartX = sx;
    hwStartY = sy;
    // The window may not run past the sensor's last line, so a small region low on the
    // sensor starts its window higher up; the FPGA then drops the lines in between, or
    // the picture would come from above where it was asked for. The window start stays
    // on whole binned mosaic cells so that the lines dropped keep the sensor's binning
    // grid and colour order.
    const uint32_t cell = 2 * hb;
    const uint32_t last = kSensorLines - windowLines;
    const uint32_t vStart = y0 <= last ? y0 : last / cell * cell;
    VRSRegisterHold::WriteValue(*this, kRegVStart, vStart, 2);
    FpgaImgCropSet(uint16_t(s * sx + kLeadPixels / hb), uint16_t(LeadLines(hb) + (y0 - vStart) / hb));
    return true;
}

VRSSensorTiming::Result VRSImx183::ComputeTiming() const {
    const uint32_t hb = hardBin;
    const uint32_t overhead = hb == 2 ? 29 : hb == 3 ? 49 : 37;
    const float floor = hb == 1 ? (is16Bit ? 12.5f : 11.5f) : 5.0f;
    return VRSSensorTiming::Compute(*this, {.baseLines = windowLines + overhead,
                                            .lineFloor = floor,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = hb == 2   ? 10
                                                          : hb == 3 ? 15
                                                                    : 8,
                                            .shutterLead = hb == 3 ? 7 : 3});
}
