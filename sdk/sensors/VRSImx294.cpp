/*
 * Drives two sensors that share a register map, told apart by product ID, and reads them either in
 * line pairs or unbinned. InPairs() selects the steps, lead lines, gain floor, black-level shift
 * and timing constants, so a change of sensor binning touches nearly every operation. CamInit
 * loads the first mode and resets isSensorBin2 and windowLines; CamResolutionSet keeps both
 * current and then re-applies gain and offset. ComputeTiming counts the frame from windowLines, so
 * the resolution has to be set before the exposure is computed.
 */
#include "VRSImx294.h"

#include <algorithm>
#include <cmath>

#include "VRSImx294Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;
using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegStandby = 0x3000, kRegGain = 0x300A, kRegShutter = 0x302C;
constexpr uint16_t kRegStartX = 0x3036, kRegEndX = 0x3038, kRegBlackLevel = 0x3042;
constexpr uint16_t kRegLineClockA = 0x3084, kRegLineClockB = 0x3086, kRegHcg = 0x3092;
constexpr uint16_t kRegTopLines = 0x30DE, kRegStartLine = 0x30E0;
constexpr uint16_t kRegLowPower = 0x3111, kRegModeLines = 0x312F, kRegFrameLines = 0x3130;
constexpr uint16_t kRegWindowLines = 0x3132;
// The lines a frame adds beyond its base go to five registers.
constexpr uint16_t kRegAddedLines[] = {0x36BC, 0x332C, 0x334A, 0x35B6};
constexpr uint16_t kRegAddedLinesLess5 = 0x35B8;

// The lines each readout sends before the window, which the FPGA drops.
constexpr uint16_t kLeadLinesPairs = 18, kLeadLinesUnbinned = 34;
// The IMX492's unbinned readout sits lower by this many black-level steps.
constexpr unsigned kUnbinnedBlackShift = 10;

// Gain, black level, window start and low power have no rule here, because this class overrides
// the operations that would read them.
constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx294,
    .hold = 0x302B,
    .streaming = {imx294::kBeforeStart, imx294::kStart, 20, imx294::kStop, imx294::kAfterStop},
    .initProgram = imx294::kInitProgram,
    .init = {H::InitOrder::FpgaResetLast, kLeadLinesPairs},
    // The frame's lines, shutter and line clock are written by WriteExposure.
    .shutter = {.reg = kRegShutter, .bytes = 2, .inTrigger = false},
};

}  // namespace

VRSImx294::VRSImx294(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx294::~VRSImx294() {
    Shutdown();
}

bool VRSImx294::IsImx492() const {
    return P::ProductOf(productID, vrs::SensorClass::Imx294).sensor == vrs::Sensor::Imx492;
}

void VRSImx294::CamAttributesInit() {
    if (deviceIndex < 0) return;
    const bool imx492 = P::Apply(*this, vrs::SensorClass::Imx294).sensor == vrs::Sensor::Imx492;
    hasBinOutMode = 1;
    if (imx492) {
        // Always binned by 2 in the sensor: capable and on, but not the user's switch.
        gainDefault = int32_t(kUnbinnedGainFloor);
        hwBinCapable[1] = 1;
        hardBinDefault = 1;
        binDefault = 1;
        hasHwBinShift = 1;
        hwBinShiftY[1] = -3;
    }
    CopyListedPath();
    ReadDeviceIdentity(true);
}

// Both arrays must hold at least `rows` entries; they are sent in table order, and a failed write
// does not stop the list.
void VRSImx294::WriteList(const uint16_t* registers, const uint8_t* values, size_t rows) {
    for (size_t i = 0; i < rows; ++i) Fx3ImgSenWrite(registers[i], values[i]);
}

bool VRSImx294::CamInit() {
    return InitSensor([this] {
        if (IsImx492()) {
            WriteList(imx294::kModeRegisters, imx294::kModeUnbinned, imx294::kModeRows);
        } else {
            // This sensor gets its mode and readout lists only here; CamResolutionSet rewrites
            // them for the IMX492 alone.
            WriteList(imx294::kModeRegisters, imx294::kModeBin2, imx294::kModeRows);
            WriteList(imx294::kReadoutRegisters, imx294::kReadoutSets[0], imx294::kReadoutRows);
        }
        // Matches the unbinned list the IMX492 has just received. A stale true would make
        // CamResolutionSet skip the binned lists.
        isSensorBin2 = false;
        // Full height, so that ComputeTiming has a frame to count from before the first
        // CamResolutionSet.
        windowLines = maxHeight;
        for (const VRSSensorRow& r :
             {VRSSensorRow{0x30E2, 0}, VRSSensorRow{0x30DD, 1}, VRSSensorRow{0x3035, 1},
              VRSSensorRow{0x35E5, 0x9A}, VRSSensorRow{kRegStandby, 0}})
            Fx3ImgSenWrite(r.reg, r.value);
        Pause(20);
    });
}

// The sensor's own low-power register is set before the FPGA stops driving it, and cleared only
// after the FPGA is back. A failed step ends the sequence, so the later ones are not sent.
bool VRSImx294::CamLowPowerSet(bool on) {
    VRSLock lock(programMutex);
    if (on) {
        if (!Fx3ImgSenWrite(kRegLowPower, 1)) return false;
        Pause(1);
        return FpgaLowPower(true);
    }
    if (!FpgaLowPower(false)) return false;
    Pause(10);
    return Fx3ImgSenWrite(kRegLowPower, 0);
}

// Applies the same floor as CamGainSet, so it reports the gain programmed and not the lower one
// asked for.
unsigned VRSImx294::GainInForce() {
    VRSLock lock(programMutex);
    const unsigned g = gain;
    return InPairs() ? g : std::max(g, kUnbinnedGainFloor);
}

bool VRSImx294::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    if (!InPairs()) g = std::max(g, kUnbinnedGainFloor);
    const unsigned hcg = unsigned(gainHCG);
    const bool high = g >= hcg;
    const float analog = float(high ? g - hcg : g);
    // The code is 2048 × (1 − 10^(−gain/200)), with the gain in tenths of a dB counted from the
    // start of its range: 0 gives 0, 60 gives 1021, 200 gives 1843. The cap keeps very high gains
    // from rounding up to 2048.
    const uint32_t code =
        std::min<uint32_t>(uint32_t(std::trunc(2048.0f * (1.0f - std::pow(10.0f, -analog / 200.0f)))), 0x7FF);
    // Opened before the switch is written, so that the switch and the code that counts from it are
    // taken together.
    auto hold = Hold();
    Fx3ImgSenWrite(kRegHcg, uint16_t(high ? 1 : 0));
    hold.Write(kRegGain, code, 2);
    return true;
}

bool VRSImx294::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    // One byte: the unbinned shift must not wrap a high offset round to a low one.
    const unsigned v = std::min(o + (InPairs() ? 0 : kUnbinnedBlackShift), 0xFFu);
    // Offset 250 in unbinned readout comes to 260 and is written as 255.
    Fx3ImgSenWrite(kRegBlackLevel, uint16_t(v));
    return true;
}

bool VRSImx294::CamStartPosSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, hb = hardBin;
    const bool pairs = InPairs();
    const uint32_t column = pairs ? 48 : 96, unit = pairs ? 4 : 8;
    // For soft bins 1 to 4 each step is a multiple of the soft bin, and stepY also of `unit`, so
    // the divisions below leave no remainder.
    const uint32_t stepY = pairs ? (s == 3 ? 12 : s == 4 ? 8 : 4) : (s == 3 ? 24 : 8);
    const uint32_t stepX = s == 4 ? 24 : 12;
    const uint32_t x = s * uint32_t(std::max(0, int32_t(startX))) / stepX * stepX;
    const uint32_t y = s * uint32_t(std::max(0, int32_t(startY))) / stepY * stepY;
    {
        auto hold = Hold();
        hold.Write(kRegStartX, column + x, 2);
        hold.Write(kRegEndX, column + x + s * imgWidth, 2);
        hold.Write(kRegStartLine, y / unit, 2);
    }
    sensorStartX = hb * x;
    sensorStartY = hb * y;
    hwStartX = x / s;
    hwStartY = y / s;
    return true;
}

bool VRSImx294::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin;
    const bool wide = is16Bit;
    if (IsImx492()) {
        const bool bin2 = hardBin == 2;
        // The long lists only when the sensor's binning changes.
        if (bin2 && !isSensorBin2) {
            WriteList(imx294::kModeRegisters, imx294::kModeBin2, imx294::kModeRows);
            WriteList(imx294::kReadoutRegisters, imx294::kReadoutSets[0], imx294::kReadoutRows);
            isSensorBin2 = true;
        } else if (!bin2 && isSensorBin2) {
            WriteList(imx294::kModeRegisters, imx294::kModeUnbinned, imx294::kModeRows);
            isSensorBin2 = false;
        }
        // The unbinned readout list depends on the bit depth, so it is sent on every call; the
        // binned one does not and goes out only on a switch.
        if (!bin2)
            WriteList(imx294::kReadoutRegisters, imx294::kReadoutSets[wide ? 1 : 0], imx294::kReadoutRows);
    }
    const bool pairs = InPairs();
    // Sets 0 and 1 are line pairs at 8 and 16 bits, sets 2 and 3 unbinned at 8 and 16 bits.
    WriteList(imx294::kDepthRegisters, imx294::kDepthSets[(pairs ? 0 : 2) + (wide ? 1 : 0)],
              imx294::kDepthRows);

    // Rounded up to a multiple of 4: 1081 lines become 1084.
    windowLines = (s * imgHeight + 3) / 4 * 4;
    const uint32_t modeLines = pairs ? 16 : 32;
    const uint32_t height = IsImx492() && isSensorBin2 ? maxHeight / 2 : maxHeight;
    {
        auto hold = Hold();
        hold.Write(kRegWindowLines, windowLines, 2);
        hold.Write(kRegFrameLines, windowLines + modeLines, 2);
        // The rounding above can take the window past the height; the min then gives 0 where the
        // unsigned subtraction would wrap.
        hold.Write(kRegTopLines, (height - std::min(windowLines, height)) / 4, 2);
        Fx3ImgSenWrite(kRegModeLines, uint16_t(modeLines));
    }
    // The other sensor never changes its lead lines and keeps the crop made by CamInit.
    if (IsImx492()) FpgaImgCropSet(0, pairs ? kLeadLinesPairs : kLeadLinesUnbinned);
    const uint8_t format = wide ? (pairs ? 2 : 1) : 0;
    SetOutputSize(format);
    // The gain floor and the black level's shift follow the sensor's binning.
    CamGainSet(gain);
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx294::ComputeTiming() const {
    const bool pairs = InPairs(), imx492 = IsImx492();
    const float ws = float(softBin * imgWidth);
    // Wide windows are limited by their width, narrow ones by a constant: at 8 bits the IMX294
    // leaves 3.6 above about 1037 pixels.
    const float floor =
        is16Bit ? (imx492 ? std::max(11.35f, ws / 384.0f + 1.0f) : std::max(12.1f, ws / 329.1f + 1.5f))
                : std::max(imx492 ? 7.2f : 3.6f, ws / 460.8f + (imx492 ? 0.85f : 1.35f));
    // In line pairs the frame's base is half its lines; the shutter counts pairs too.
    return VRSSensorTiming::Compute(*this, {.baseLines = pairs ? (windowLines + 48) / 2 : windowLines + 56,
                                            .lineFloor = floor,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = pairs ? 5 : 12,
                                            .shutterLead = pairs ? 0 : 3});
}

void VRSImx294::WriteExposure(const VRSSensorTiming::Result& t) {
    // Expects frameLines to be no less than baseFrameLines, since the difference is unsigned.
    const uint32_t added = t.frameLines - t.baseFrameLines;
    const uint32_t lines = added < 5 ? 0 : added >= 0x10000 ? 0xFFFF : added;
    // Stays 5 below `lines` and never goes under 0: 4 added lines give 0 and 0, 100 give 100 and
    // 95, 70000 give 65535 and 65530, the most that fits 2 bytes.
    const uint32_t linesLess5 = added < 5 ? 0 : added >= 0x10000 ? 0xFFFA : added - 5;
    const uint32_t lineClock = uint32_t(std::trunc(72.0f * t.actualLineTime));
    for (const uint16_t reg : kRegAddedLines) VRSRegisterHold::WriteValue(*this, reg, lines, 2);
    VRSRegisterHold::WriteValue(*this, kRegAddedLinesLess5, linesLess5, 2);
    VRSHoldSensor::WriteExposure(t);
    VRSRegisterHold::WriteValue(*this, kRegLineClockA, lineClock, 2);
    VRSRegisterHold::WriteValue(*this, kRegLineClockB, lineClock, 2);
}
