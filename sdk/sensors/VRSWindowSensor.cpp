#include "VRSWindowSensor.h"

#include <algorithm>

namespace {

// Sensor registers by role.
constexpr uint16_t kRegStandby = 0x3000, kRegHold = 0x3001;
constexpr uint16_t kRegBinMode = 0x301B;
constexpr uint16_t kRegAdcMode = 0x3022, kRegOutputDepth = 0x3023;
constexpr uint16_t kRegHcg = 0x3030;
constexpr uint16_t kRegStartX = 0x303C, kRegWidth = 0x303E, kRegStartY = 0x3044, kRegHeight = 0x3046;
constexpr uint16_t kRegShutter = 0x3050;  // 3 bytes: the exposure's first line
constexpr uint16_t kRegGain = 0x3070;
constexpr uint16_t kRegBlackLevel = 0x30DC;

// The ADC list: ten registers, a set for 16-bit output unbinned and one for the rest.
constexpr uint16_t kListRegisters[10] = {0x3C00, 0x3C01, 0x3C08, 0x3C09, 0x3C0A,
                                         0x3C0B, 0x3C0C, 0x3C0D, 0x3C0E, 0x3C0F};
constexpr uint8_t kListNarrow[10] = {0x0A, 0x0A, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
constexpr uint8_t kListWide[10] = {0x0C, 0x0C, 0x1E, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1C, 0x1B};

constexpr VRSSensorRow kStart[1] = {{kRegStandby, 0}};
constexpr VRSSensorRow kStop[1] = {{kRegStandby, 1}};
constexpr VRSHoldSensor::Streaming kStreaming{{}, kStart, 30, kStop, {}};

}  // namespace

VRSWindowSensor::VRSWindowSensor(int index, uint16_t pid, const Variant& variant)
    : VRSHoldSensor(index, pid, kRegHold, kStreaming), variant_(variant) {}

VRSWindowSensor::~VRSWindowSensor() {
    Shutdown();
}

bool VRSWindowSensor::CamInit() {
    return InitSensor(variant_.initProgram, {InitOrder::FpgaResetLast, {}},
                      [this] { windowWidth = windowHeight = 0; });
}

bool VRSWindowSensor::CamLowPowerSet(bool on) {
    return FpgaLowPower(on, 1, 5);
}

bool VRSWindowSensor::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const bool hcg = g >= unsigned(gainHCG);
    auto hold = Hold();
    Fx3ImgSenWrite(kRegHcg, uint16_t(hcg ? 1 : 0));
    hold.Write(kRegGain, (hcg ? g - variant_.hcgBase : g) / 3, 2);
    return true;
}

bool VRSWindowSensor::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, o, 2);
    return true;
}

bool VRSWindowSensor::CamStartPosSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    // Kept on the sensor, then on even pixels and lines.
    auto place = [](uint32_t start, uint32_t window, uint32_t size) {
        if (start + window > size) start = size > window ? size - window : 0;
        return start & ~1u;
    };
    const uint32_t x = place(b * uint32_t(std::max(0, int32_t(startX))), windowWidth, maxWidth);
    const uint32_t y = place(b * uint32_t(std::max(0, int32_t(startY))), windowHeight, maxHeight);
    {
        auto hold = Hold();
        hold.Write(kRegStartX, x, 2);
        hold.Write(kRegStartY, y, 2);
    }
    sensorStartX = x;
    sensorStartY = y;
    hwStartX = x / b;
    hwStartY = y / b;
    return true;
}

bool VRSWindowSensor::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    const bool wide = is16Bit, bin2 = hardBin == 2;
    windowWidth = (b * imgWidth + 15) / 16 * 16;
    windowHeight = b * imgHeight;
    Fx3ImgSenWrite(kRegOutputDepth, uint16_t(wide ? 1 : 0));
    // Each readout begins with lines the FPGA drops.
    FpgaImgCropSet(0, bin2 ? 11 : 21);
    Fx3ImgSenWrite(kRegBinMode, uint16_t(bin2 ? 1 : 0));
    const bool wideAdc = wide && !bin2;
    Fx3ImgSenWrite(kRegAdcMode, uint16_t(wideAdc ? variant_.wideAdcMode : 0));
    if (variant_.readoutList) {
        const uint8_t* values = wideAdc ? kListWide : kListNarrow;
        for (size_t i = 0; i < std::size(kListRegisters); ++i) Fx3ImgSenWrite(kListRegisters[i], values[i]);
    }
    {
        auto hold = Hold();
        hold.Write(kRegWidth, windowWidth, 2);
        hold.Write(kRegHeight, windowHeight, 2);
    }
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, wide ? 1 : 0, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSWindowSensor::ComputeTiming() const {
    const Variant& v = variant_;
    const bool bin2 = hardBin == 2;
    const float width = float(softBin * imgWidth);
    const float widthTerm =
        is16Bit ? width / v.widthRate16 + v.widthAdd16 : width / v.widthRate8 + v.widthAdd8;
    // At sensor bin 2 a line of the timing reads two sensor lines.
    const float floor =
        bin2 ? std::max(v.floorBin2, widthTerm / 2) : std::max(is16Bit ? v.floor16 : v.floor8, widthTerm);
    return VRSSensorTiming::Compute(*this, {.baseLines = windowHeight + v.frameOverhead,
                                            .lineFloor = floor,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = v.shutterMin,
                                            .shutterLead = v.shutterLead,
                                            .lineShare = bin2 ? 2.0f : 1.0f});
}

bool VRSWindowSensor::CamExpTimeSet() {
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
