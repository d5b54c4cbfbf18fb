#include "VRSImx533.h"

#include <algorithm>

#include "VRSImx533Tables.h"
#include "VRSSensorProfile.h"

namespace {

// Sensor registers by role.
constexpr uint16_t kRegVStart = 0x0006, kRegVSize = 0x0008, kRegHSize = 0x018C;
constexpr uint16_t kRegColumnMode = 0x00A5;  // 1: the sensor cuts its own columns
constexpr uint16_t kRegHStart = 0x00A6;      // in steps of 16 columns
constexpr uint16_t kRegShutter = 0x0016, kRegAdcMode = 0x0187;
constexpr uint16_t kRegGainMode = 0x002D, kRegAnalogGain = 0x0030, kRegGainBoost = 0x004D;
constexpr uint16_t kRegGainTune = 0x01C4;    // three registers
constexpr uint16_t kRegBlackLevel = 0x0040;  // two 16-bit copies

constexpr VRSLargeSensor::Design kDesign{.sensorClass = vrs::SensorClass::Imx533,
                                         .powerRegister = 0x019E,
                                         .pauseBeforeFpga = 30,
                                         .blackLevel = kRegBlackLevel,
                                         .initProgram = imx533::kInitProgram};

}  // namespace

VRSImx533::VRSImx533(int index, uint16_t pid) : VRSLargeSensor(index, pid, kDesign) {
    CamAttributesInit();
    if (deviceIndex >= 0) ApplyFpgaVersionRules();
}

VRSImx533::~VRSImx533() {
    Shutdown({});
}

void VRSImx533::ApplyFpgaVersionRules() {
    // From this version on, the values already in place stay.
    if (fpgaVersion >= kFpgaTimingVersion) return;
    longExposureThreshold = 2000000;
    lowPowerWakeLead = 1000000;
}

bool VRSImx533::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const GainSplit split = SplitGain(g, unsigned(gainHCG));
    const uint16_t mode = split.highConversion ? (split.analog < 180 ? 1 : 5) : 0;
    bool ok = WriteGainRange(split, kRegGainMode, mode);
    uint16_t boost = 8;
    if (!split.lowRange && split.analog >= 180)
        boost = 0x0C;
    else if (!split.lowRange && split.analog >= 60)
        boost = 10;
    ok &= Fx3ImgSenWrite(kRegGainBoost, boost);
    const bool high = split.analog >= 180;
    ok &= WriteGainTune(kRegGainTune, high, 0x12, 0x21, 0x2B);
    ok &= WriteCopies(kRegAnalogGain, AnalogCode(split.analog), 1);
    return ok;
}

bool VRSImx533::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    // The black level counts in 14-bit steps; 12-bit readouts take a quarter.
    const bool coarse = !is16Bit || hardBin == 2 || hardBin == 3;
    const uint16_t v = uint16_t(coarse ? o / 4 : o);
    return WriteCopies(kRegBlackLevel, v, 2);
}

bool VRSImx533::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, hb = hardBin;
    const bool wide = is16Bit;
    const bool lowNoise = sensorModeId != 0;
    const uint16_t* readout;
    if (hb == 3)
        readout = imx533::kReadoutBin3;
    else if (hb == 2)
        readout = imx533::kReadoutBin2;
    else if (wide)
        readout = lowNoise ? imx533::kReadout16BitLowNoise : imx533::kReadout16Bit;
    else
        readout = lowNoise ? imx533::kReadout8BitLowNoise : imx533::kReadout8Bit;
    for (size_t i = 0; i < imx533::kReadoutRows; ++i)
        Fx3ImgSenWrite(imx533::kReadoutRegisters[i], readout[i]);
    const uint16_t* adc = hb == 1 && wide ? imx533::kAdc16Bit : imx533::kAdcOther;
    for (size_t i = 0; i < imx533::kAdcRows; ++i) Fx3ImgSenWrite(imx533::kAdcRegisters[i], adc[i]);
    Fx3ImgSenWrite(kRegAdcMode, uint16_t(hb == 1 ? 4 : 0));

    uint16_t vSize = uint16_t(s * imgHeight + (hb == 3 ? 4 : hb == 1 && !lowNoise ? 2 : 0));
    uint16_t hSize = uint16_t(bin * imgWidth + 4);
    Fx3ImgSenWrite(kRegVSize, &vSize, 1);
    Fx3ImgSenWrite(kRegHSize, &hSize, 1);

    const uint8_t formatCode = hb == 1 && wide ? 2 : 1;
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, formatCode, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    CamOffSet(unsigned(offset));
    return true;
}

bool VRSImx533::CamStartPosSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin, hb = hardBin, s = softBin;
    const uint32_t sx = WriteVerticalStart(kRegVStart, 15).x;
    const uint32_t x1 = s * sx;
    if (hb == 2 || hb == 3) {
        // Binned lines are read whole; the FPGA cuts the columns, counted in binned
        // pixels. The published start is in sensor pixels, as for every other bin.
        sensorStartX = hb * x1;
        hwStartX = sx;
        Fx3ImgSenWrite(kRegColumnMode, uint16_t(0));
        FpgaImgCropSet(uint16_t(x1), hb == 3 ? 8 : 10);
        return true;
    }
    const uint32_t step = b == 3 ? 48 : 16;
    uint32_t x = step * (x1 / step);
    // Stepped back until the window fits; a window wider than the sensor starts at 0.
    while (x > 0 && x + b * imgWidth > maxWidth) x = x <= step ? 0 : x - step;
    sensorStartX = x;
    hwStartX = x / b;
    uint16_t hStart = uint16_t(x / 16);
    Fx3ImgSenWrite(kRegHStart, &hStart, 1);
    Fx3ImgSenWrite(kRegColumnMode, uint16_t(1));
    FpgaImgCropSet(0, 18);
    return true;
}

VRSSensorTiming::Result VRSImx533::ComputeTiming() const {
    const uint32_t hb = hardBin;
    const bool wide = is16Bit;
    const bool modern = fpgaVersion >= kFpgaTimingVersion;
    const uint32_t ws = imgWidth * softBin;
    VRSSensorTiming::Frame f{};
    // Counted in lines after sensor binning: 1504 rows at hardBin 2 and softBin 1 give 1522.
    f.baseLines = imgHeight * softBin + (hb == 2 ? 18 : hb == 3 ? 20 : 34);
    float floorTime;
    if (modern) {
        if (hb == 3)
            floorTime = 7.2f;
        else if (hb == 2)
            floorTime = 10.5f;
        else if (sensorModeId == 0)
            floorTime = wide ? 12.45f : 7.75f;
        else
            floorTime = wide ? 26.0f : 11.9f;
        // For 3008 columns of unbinned 16-bit output this is 5.71 + 5 = 10.71, below the normal
        // mode's 12.45, so the fixed floor decides there.
        const float widthTerm = hb == 1 && wide ? float(ws) * 1000.0f / 526628.0f + 5.0f
                                                : float(ws) * 1000.0f / 614400.0f + 1.65f;
        floorTime = std::max(floorTime, widthTerm);
    } else {
        // The older image has no width terms; its fixed floors cover the pixel rate.
        if (hb == 3)
            floorTime = 7.2f;
        else if (hb == 2)
            floorTime = 14.35f;
        else if (sensorModeId == 0)
            floorTime = wide ? 16.85f : ws <= 2680 ? 7.15f : 7.75f;
        else
            floorTime = wide ? 36.0f : 16.5f;
    }
    f.lineFloor = floorTime;
    f.shutterMax = 0x7FFF;
    f.shutterMin = 1;
    f.shutterLead = 0;
    return ComputeFrame(f);
}

// The form has to match the readout table that CamResolutionSet chose. Sensor bin 2 and the
// unbinned low-noise mode both keep plain Lines.
uint16_t VRSImx533::ShutterValueOf(const VRSSensorTiming::Result& t) const {
    ShutterForm form = ShutterForm::Lines;
    if (hardBin == 1 && sensorModeId == 0)
        form = ShutterForm::Halved;
    else if (hardBin == 3)
        form = ShutterForm::HalvedBinned;
    return ShutterValue(form, t.shutter, t.frameLines);
}

bool VRSImx533::CamExpTimeSet() {
    VRSLock lock(programMutex);
    const VRSSensorTiming::Result t = ComputeTiming();
    VRSSensorTiming::Publish(*this, t);
    uint16_t shutter = ShutterValueOf(t);
    Fx3ImgSenWrite(kRegShutter, &shutter, 1);
    VRSSensorTiming::Program(*this, t, false);
    return true;
}

float VRSImx533::CamTemperatureGet() {
    // Eight values hold the 16 bytes of the longer reply; the status bytes 8 to 12 lie beyond the
    // 8 bytes that other models read. After a failed read, -300, the cooler's state stays as it
    // was.
    int16_t t[8] = {};
    const float celsius = ReadTemperature(true, t, hasFwTempControl ? 16 : 8);
    if (hasFwTempControl && celsius != -300.0f) {
        // The firmware regulates: the core shows its state instead of its own.
        const auto* b = reinterpret_cast<const uint8_t*>(t);
        // The cast restores the sign: a byte of 0xF6 means -10.
        targetTemp = int8_t(b[8]);
        coolerPower = b[9];
        lensHeaterPower = b[10];
        fanPower = b[11];
        // One bit stands for cooler, fan and lens heater, so the three flags change together.
        const uint8_t on = b[12] & 1;
        coolerOn = on;
        fanOn = on;
        lensHeaterOn = on;
    }
    return celsius;
}
