#include "VRSImx455.h"

#include <algorithm>

#include "VRSImx455Data.h"
#include "VRSImx455Tables.h"
#include "VRSSensorProfile.h"

namespace {

// Sensor registers by role.
constexpr uint16_t kRegReadoutMode = 0x0001, kRegLineMode = 0x0028, kRegColumnMode = 0x00A5;
constexpr uint16_t kRegAdcMode = 0x0187;
constexpr uint16_t kRegVStart = 0x0006, kRegVSize = 0x0008, kRegHStart = 0x00A6, kRegHSize = 0x018C;
constexpr uint16_t kRegShutter = 0x0016;
// The analog code and the black level in two 16-bit copies; three tuning registers.
constexpr uint16_t kRegGainMode = 0x002D, kRegAnalogGain = 0x002E, kRegGainTune = 0x03A4;

constexpr VRSSensorRow kPowerDown[] = {{0x01A7, 0x01}, {0x01A7, 0x11}, {0x01A7, 0x10}};
// The PLL started once the program is in.
constexpr VRSSensorRow kInitTail[] = {{0x0005, 1}, {VRSSensorRow::kPause, 5}};

constexpr VRSLargeSensor::Design kDesign{.sensorClass = vrs::SensorClass::Imx455,
                                         .powerRegister = 0x019E,  // 1 operating, 5 low power
                                         .pauseBeforeFpga = 30,
                                         .blackLevel = 0x0040,
                                         .initProgram = imx455::kInitProgram,
                                         .initTail = kInitTail,
                                         .humidity = true};

}  // namespace

VRSImx455::VRSImx455(int index, uint16_t pid) : VRSLargeSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx455::~VRSImx455() {
    Shutdown(kPowerDown);
}

void VRSImx455::CamPowerDown() {
    VRSSensorRow::WriteProgram(*this, kPowerDown);
}

bool VRSImx455::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const GainSplit split = SplitGain(g, unsigned(gainHCG));
    const uint16_t mode =
        split.lowRange ? 0 : uint16_t((split.analog < 60 ? 0 : 4) + (split.highConversion ? 1 : 0));
    // Every write is sent, whatever an earlier one did; a write the camera refused
    // fails the call, so the gain reported is never one the sensor did not take.
    bool ok = WriteGainRange(split, kRegGainMode, mode);
    const bool high = !split.lowRange && split.analog >= 180;
    ok &= WriteGainTune(kRegGainTune, high, 0x11, 0x23, 0x2D);
    ok &= WriteCopies(kRegAnalogGain, AnalogCode(split.analog), 2);
    return ok;
}

bool VRSImx455::CamStartPosSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin, hb = hardBin;
    const uint32_t sx = WriteVerticalStart(kRegVStart, hb == 3 ? 27 : 25).x;
    if (hb == 3) {
        // Bin 3 has no horizontal sensor window: the FPGA crops.
        sensorStartX = b * sx;
        hwStartX = sx;
        FpgaImgCropSet(uint16_t(sx + 8), 10);
        return true;
    }
    // The sensor window starts on 16-pixel steps (48 at bin 3).
    const uint32_t step = b == 3 ? 48 : 16;
    const uint32_t x = step * (b * sx / step);
    sensorStartX = x;
    hwStartX = x / b;
    uint16_t hStart = uint16_t(x / 16);
    Fx3ImgSenWrite(kRegHStart, &hStart, 1);
    if (hb == 2)
        FpgaImgCropSet(12, 14);
    else
        FpgaImgCropSet(24, 34);
    return true;
}

bool VRSImx455::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, hb = hardBin;
    const bool wide = is16Bit;
    uint16_t vSize = uint16_t(s * imgHeight + (hb == 2 || hb == 3 ? 2 : 0));
    uint16_t hSize = uint16_t(s * imgWidth + (hb == 2 ? 12 : 24));
    Fx3ImgSenWrite(kRegVSize, &vSize, 1);
    Fx3ImgSenWrite(kRegHSize, &hSize, 1);

    uint16_t readout, line, column, adc;
    const uint16_t* mode = imx455::kModeBin12;
    const uint16_t* adcValues = imx455::kAdc12Bit;
    uint8_t formatCode = 1;
    if (hb == 2) {
        readout = 0x86, line = 4, column = 1, adc = 4;
    } else if (hb == 3) {
        readout = 0x89, line = 4, column = 0, adc = 0;
        mode = imx455::kModeBin3;
    } else {
        readout = uint16_t((wide ? 0 : 0x80) + (sensorModeId != 0 ? 1 : 0));
        line = 10, column = 1, adc = 4;
        if (wide) {
            adcValues = imx455::kAdc16Bit;
            formatCode = 3;
        }
    }
    Fx3ImgSenWrite(kRegReadoutMode, readout);
    Fx3ImgSenWrite(kRegLineMode, line);
    Fx3ImgSenWrite(kRegColumnMode, column);
    Fx3ImgSenWrite(kRegAdcMode, adc);
    for (size_t i = 0; i < imx455::kModeRows; ++i) Fx3ImgSenWrite(uint16_t(imx455::kModeFirst + i), mode[i]);
    for (size_t i = 0; i < imx455::kAdcRows; ++i) Fx3ImgSenWrite(imx455::kAdcRegisters[i], adcValues[i]);

    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, formatCode, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    return true;
}

VRSImx455::Timing VRSImx455::ComputeTiming() const {
    const uint32_t hb = hardBin;
    const bool wide = is16Bit;
    const float ws = float(imgWidth * softBin);
    VRSSensorTiming::Frame f{};
    // The lines a frame needs beyond the image depend on the sensor binning: unbinned, 6388 image
    // lines give 6440.
    f.baseLines = imgHeight * softBin + (hb == 2 ? 34 : hb == 3 ? 30 : 52);
    f.lineFloor = hb == 1 && wide ? ws * 1000.0f / 921600.0f + 5.0f : ws * 1000.0f / 1228800.0f + 4.55f;
    float floorTime;
    if (hb == 2 || hb == 3)
        floorTime = 8.15f;
    else if (sensorModeId == 0)
        floorTime = wide ? 45.8f : 8.35f;
    else
        floorTime = wide ? 78.0f : 16.5f;
    // The larger of the width term and the mode's minimum wins. At 9576 pixels, unbinned 8-bit in
    // mode 0 gives about 12.34 against 8.35, so the width decides; in 16-bit about 15.39 against
    // 45.8, so the minimum does.
    f.lineFloor = std::max(f.lineFloor, floorTime);
    f.shutterMax = 0x7FFF;
    f.shutterMin = 1;
    f.shutterLead = 0;
    const VRSSensorTiming::Result r = ComputeFrame(f);

    Timing t{};
    t.lineTime = r.lineTime;
    t.linePeriods = r.linePeriods;
    t.actualLineTime = r.actualLineTime;
    t.baseFrameLines = r.baseFrameLines;
    t.frameLines = r.frameLines;
    t.shutterLines = r.shutter;
    // The shutter register counts differently in each readout: two halved forms, and plain lines
    // for unbinned readout in the other sensor modes.
    const ShutterForm form = hb == 1 && sensorModeId == 0 ? ShutterForm::Halved
                             : hb == 2 || hb == 3         ? ShutterForm::HalvedBinned
                                                          : ShutterForm::Lines;
    // The register form also depends on the frame length, so it is derived after the timing is
    // known. shutterLines keeps the unconverted count.
    t.shutterValue = ShutterValue(form, r.shutter, r.frameLines);
    t.gpifPace = r.gpifPace;
    t.frameReadoutTime = r.frameReadoutTime;
    t.framePeriod = r.framePeriod;
    t.frameTransferPace = r.frameTransferPace;
    return t;
}

bool VRSImx455::CamExpTimeSet() {
    VRSLock lock(programMutex);
    const Timing t = ComputeTiming();
    frameReadoutTime = t.frameReadoutTime;
    framePeriod = t.framePeriod;
    frameTransferPace = t.frameTransferPace;

    uint16_t shutter = t.shutterValue;
    Fx3ImgSenWrite(kRegShutter, &shutter, 1);
    FpgaGpifBwSet(t.gpifPace);
    FpgaSenDrvSet(t.linePeriods, t.frameLines);
    FpgaExpModeSet(isLongExposure, false);
    FpgaExpTimeSet(exposure);
    return true;
}
