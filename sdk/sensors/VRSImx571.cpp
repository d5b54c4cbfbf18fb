#include "VRSImx571.h"

#include <algorithm>

#include "VRSImx571Tables.h"
#include "VRSSensorProfile.h"

namespace {

// Sensor registers by role.
constexpr uint16_t kRegReadoutMode = 0x0001, kRegLineMode = 0x002A, kRegModeSelect = 0x02D3;
constexpr uint16_t kRegVStart = 0x0008, kRegVSize = 0x000A, kRegShutter = 0x0018;
// The analog code in two 16-bit copies; three tuning registers.
constexpr uint16_t kRegGainMode = 0x002F, kRegAnalogGain = 0x0030, kRegGainTune = 0x03A4;
// The order matters: CamResolutionSet gives the entries at even positions one value and those at
// odd positions another.
constexpr uint16_t kRegAdcTune[] = {0x0A2F, 0x0A30, 0x0A31, 0x0A32, 0x0A36, 0x0A37};

// Clock and output modes and the drive, once the program is in.
constexpr VRSSensorRow kInitTail[] = {{0x0003, 0x10}, {0x0007, 1}, {0x0048, 7}, {VRSSensorRow::kPause, 5}};

// The analog blocks are switched on before the program, as when leaving low power.
constexpr VRSLargeSensor::Design kDesign{.sensorClass = vrs::SensorClass::Imx571,
                                         .powerRegister = 0x01EE,
                                         .pauseBeforeFpga = 20,
                                         .blackLevel = 0x0042,
                                         .wake = imx571::kLowPowerExit,
                                         .initProgram = imx571::kInitProgram,
                                         .initTail = kInitTail};

}  // namespace

VRSImx571::VRSImx571(int index, uint16_t pid) : VRSLargeSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx571::~VRSImx571() {
    // Runs while this class's overrides can still be reached, which is no longer so in the base
    // destructor.
    Shutdown({});
}

namespace {

// Rows in order, each only while every one before it went through.
bool WriteWhileAccepted(VRSUsb& usb, std::span<const VRSSensorRow> rows) {
    for (const VRSSensorRow& row : rows)
        if (!usb.Fx3ImgSenWrite(row.reg, row.value)) return false;
    return true;
}

}  // namespace

bool VRSImx571::CamLowPowerSet(bool on) {
    VRSLock lock(programMutex);
    if (on) return WriteWhileAccepted(*this, imx571::kLowPowerEntry) && PowerStateLowPower(true);
    return PowerStateLowPower(false) && WriteWhileAccepted(*this, imx571::kLowPowerExit);
}

bool VRSImx571::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const unsigned hcg = unsigned(gainHCG);
    const GainSplit split = SplitGain(g, hcg);
    uint16_t mode = 0;
    if (split.highConversion)
        mode = split.analog < 105 ? 1 : 0x11;
    else if (!split.lowRange)
        mode = split.analog < 60 ? 0 : 4;
    bool ok = WriteGainRange(split, kRegGainMode, mode);
    const bool high = !split.lowRange && split.analog >= 180;
    ok &= WriteGainTune(kRegGainTune, high, 0x11, 0x23, 0x2D);
    ok &= WriteCopies(kRegAnalogGain, AnalogCode(split.analog), 2);
    return ok;
}

bool VRSImx571::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, hb = hardBin;
    const bool wide = is16Bit;
    uint16_t vSize = uint16_t(s * imgHeight);
    Fx3ImgSenWrite(kRegVSize, &vSize, 1);
    const uint16_t* readout = imx571::kReadout8Bit;
    if (hb == 2 || hb == 3) {
        Fx3ImgSenWrite(kRegReadoutMode, uint16_t(hb == 2 ? 5 : 7));
        Fx3ImgSenWrite(kRegModeSelect, uint16_t(0));
        Fx3ImgSenWrite(kRegLineMode, uint16_t(4));
    } else {
        const uint16_t mode = uint16_t(sensorModeId != 0 ? 1 : 0);
        Fx3ImgSenWrite(kRegReadoutMode, mode);
        Fx3ImgSenWrite(kRegModeSelect, mode);
        Fx3ImgSenWrite(kRegLineMode, uint16_t(10));
        if (wide) readout = imx571::kReadout16Bit;
    }
    for (size_t i = 0; i < imx571::kReadoutRows; ++i)
        Fx3ImgSenWrite(imx571::kReadoutRegisters[i], readout[i]);
    const bool fine = hb == 1 && wide && sensorModeId == 0;
    for (size_t i = 0; i < std::size(kRegAdcTune); ++i)
        Fx3ImgSenWrite(kRegAdcTune[i], uint16_t(i % 2 ? (fine ? 1 : 0) : (fine ? 0x8F : 0x95)));

    const uint8_t formatCode = hb == 1 && wide ? 3 : 1;
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, formatCode, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    CamOffSet(unsigned(offset));
    return true;
}

bool VRSImx571::CamStartPosSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin, hb = hardBin, s = softBin;
    const uint32_t sx = WriteVerticalStart(kRegVStart, 25).x;
    // No horizontal sensor window: the FPGA cuts the columns past the sensor's margin.
    sensorStartX = b * sx;
    hwStartX = sx;
    const uint32_t x1 = s * sx;
    if (hb == 3)
        FpgaImgCropSet(uint16_t(x1 + 8), 10);
    else if (hb == 2)
        FpgaImgCropSet(uint16_t(x1 + 12), 16);
    else
        FpgaImgCropSet(uint16_t(x1 + 24), 34);
    return true;
}

VRSSensorTiming::Result VRSImx571::ComputeTiming() const {
    const uint32_t hb = hardBin;
    const bool wide = is16Bit;
    VRSSensorTiming::Frame f{};
    // An unbinned full frame has 4176 + 48 = 4224 lines. At the 34.7 microsecond floor of 16-bit
    // mode 0 it takes at least 147 ms.
    f.baseLines = imgHeight * softBin + (hb == 1 ? 48 : 28);
    if (hb == 3)
        f.lineFloor = 6.5f;
    else if (hb == 2)
        f.lineFloor = 12.6f;
    else if (sensorModeId == 0)
        f.lineFloor = wide ? 34.7f : 12.6f;
    else
        f.lineFloor = wide ? 69.3f : 24.0f;
    f.shutterMax = 0x7FFF;
    f.shutterMin = 1;
    f.shutterLead = 0;
    return ComputeFrame(f);
}

uint16_t VRSImx571::ShutterValueOf(const VRSSensorTiming::Result& t) const {
    // These readouts take the shutter in units of two lines: 301 becomes 150, and 1 is raised from
    // 0 back to 1.
    if (hardBin == 3 || (hardBin == 1 && sensorModeId == 0))
        return uint16_t(std::max<uint32_t>(t.shutter / 2, 1));
    return uint16_t(t.shutter);
}

bool VRSImx571::CamExpTimeSet() {
    VRSLock lock(programMutex);
    VRSSensorTiming::Result t = ComputeTiming();
    VRSSensorTiming::Publish(*this, t);
    uint16_t shutter = ShutterValueOf(t);
    Fx3ImgSenWrite(kRegShutter, &shutter, 1);
    // The sensor counts its frame in line pairs.
    t.frameLines = (t.frameLines + 1) / 2 * 2;
    VRSSensorTiming::Program(*this, t, false);
    return true;
}
