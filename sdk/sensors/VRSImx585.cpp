#include "VRSImx585.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "VRSImx585Data.h"
#include "VRSImx585Tables.h"
#include "VRSSensorProfile.h"

// The readout table's columns are the readouts its enum names.
static_assert(std::size(imx585::kReadoutValues) == imx585::kReadoutSets);

namespace {

using H = VRSHoldSensor;
using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegBinMode = 0x301B;
constexpr uint16_t kRegHcg = 0x3030;
constexpr uint16_t kRegWidth = 0x303E, kRegHeight = 0x3046;
constexpr uint16_t kRegGain = 0x306C;
constexpr uint16_t kRegBinTiming = 0x30D5;
constexpr uint16_t kRegBlackLevel = 0x30DC;
constexpr uint16_t kRegFineGain = 0x423D;

// The FPGA's HDR merge: gain and limit of the merged readouts, and the black level
// in the merged scale per offset step.
constexpr uint16_t kHdrMergeGain = 0xB421, kHdrMergeLimit = 0x0FE0;
constexpr double kHdrOffsetScale = 4 * 21.51645416744618;

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx585,
    .hold = 0x3001,
    .streaming = {{}, imx585::kStart, 30, imx585::kStop, {}},
    .initProgram = imx585::kInitProgram,
    .init = {H::InitOrder::FpgaResetFirst, {}},
    .start = {.regX = 0x303C, .regY = 0x3044},
    .shutter = {.reg = 0x3050},  // 3 bytes: the exposure's first line
};

}  // namespace

// The device is read before the attributes, which depend on the FPGA version; the
// product string is not read, so the model table's name stays.
VRSImx585::VRSImx585(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    if (deviceIndex >= 0) {
        std::memset(modelName, 0, sizeof modelName);
        std::memset(sensorName, 0, sizeof sensorName);
        CopyListedPath();
        ReadDeviceIdentity(false);
    }
    CamAttributesInit();
}

VRSImx585::~VRSImx585() {
    Shutdown();
}

void VRSImx585::CamAttributesInit() {
    if (deviceIndex < 0) return;
    P::Apply(*this, vrs::SensorClass::Imx585);
    hasBinOutMode = 1;
    P::SetHardwareBin(*this, {2});
    // Older FPGA images cannot merge the sensor's HDR readouts.
    if (fpgaVersion > 16) P::SetSensorModes(*this, {0, 2});
}

bool VRSImx585::CamInit() {
    VRSLock lock(programMutex);
    if (!InitSensor([this] { VRSSensorRow::WriteProgram(*this, imx585::kInitTail); })) return false;
    if (fpgaVersion > 16) {
        FpgaHdrGianSet(kHdrMergeGain);
        FpgaHdrLimHSet(kHdrMergeLimit);
    }
    return true;
}

VRSImx585::GainRegisters VRSImx585::GainRegistersOf(unsigned g, bool hdr, unsigned hcgGain) {
    // Below the analog stage's base the sensor attenuates digitally, in steps of a
    // cubic fit over x.
    auto fine = [](double x) {
        // Outside HDR, gain 0 gives x = 270 and r = 19, written as 0xA6. At gain 45, x is 720 and
        // r reaches 0, so 0x80 joins up with the analog range that starts at 46. In HDR the same x
        // = 720 is reached at gain 72, and gain 0 gives 0xB6.
        const double r = std::round(26.989 - 0.0252 * x - 1e-5 * x * x - 1e-8 * x * x * x);
        return uint8_t(0x80 + 2 * int(std::max(0.0, r)));
    };
    if (hdr) {
        if (g < 73) return {0, 0, fine(10.0 * g)};
        // Gains above 500 are held at code (500 - 72) / 3 = 142.
        return {uint16_t((std::min(g, 500u) - 72) / 3), 0, 0x80};
    }
    if (g < 46) return {0, 0, fine(10.0 * g + 270)};
    // High conversion supplies 15.3 dB itself, so the code drops: with hcgGain 210, gain 209 gives
    // code 54 and gain 210 gives code 4. An hcgGain below 198 would make the unsigned subtraction
    // wrap.
    if (g >= hcgGain) return {uint16_t((g - 198) / 3), 1, 0x80};
    return {uint16_t((g - 45) / 3), 0, 0x80};
}

bool VRSImx585::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    const GainRegisters r = GainRegistersOf(g, IsHdr(), unsigned(gainHCG));
    Fx3ImgSenWrite(kRegFineGain, uint16_t(r.fine));
    Fx3ImgSenWrite(kRegHcg, uint16_t(r.hcg));
    auto hold = Hold();
    hold.Write(kRegGain, r.code, 2);
    return true;
}

bool VRSImx585::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    {
        auto hold = Hold();
        hold.Write(kRegBlackLevel, o, 2);
    }
    if (IsHdr()) FpgaHdrOffSetSet(uint16_t(std::trunc(double(o) * kHdrOffsetScale)));
    return true;
}

bool VRSImx585::CamResolutionSet() {
    VRSLock lock(programMutex);
    const bool hdr = IsHdr(), wide = is16Bit, bin2 = hardBin == 2;
    const uint32_t b = bin;
    size_t set = hdr ? (bin2 ? imx585::kHdrBin2 : imx585::kHdrBin1)
                     : (bin2   ? imx585::kBin2
                        : wide ? imx585::kBin1Wide
                               : imx585::kBin1Narrow);
    for (size_t i = 0; i < imx585::kReadoutRows; ++i)
        Fx3ImgSenWrite(imx585::kReadoutRegisters[i], uint16_t(imx585::kReadoutValues[set][i]));
    Fx3ImgSenWrite(kRegBinMode, uint16_t(bin2 ? 1 : 0));
    Fx3ImgSenWrite(kRegBinTiming, uint16_t(bin2 ? 2 : 4));
    {
        auto hold = Hold();
        hold.Write(kRegWidth, (b * imgWidth + 15) / 16 * 16, 2);
        hold.Write(kRegHeight, b * imgHeight, 2);
    }
    // The lines each readout begins with, twice as many when two readouts alternate.
    const uint16_t lines = bin2 ? 11 : 21;
    FpgaImgCropSet(0, hdr ? 2 * lines : lines);
    const uint8_t formatCode = !wide && !bin2 ? 0 : 1;
    SetOutputSize(formatCode, hdr ? 2 : 1, hdr);
    // Gain and black level are programmed differently in HDR.
    CamGainSet(gain);
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx585::ComputeTiming() const {
    using T = VRSSensorTiming;
    T::Result r{};
    const T::Budget b = T::BudgetOf(*this);
    const bool hdr = IsHdr(), wide = is16Bit, longExp = isLongExposure;
    const uint32_t hb = hardBin == 2 ? 2 : 1;
    // The doubling for HDR includes the 40 extra lines: 2180 sensor lines unbinned make 2220, and
    // 4440 in HDR.
    uint32_t v0 = (hb == 2 ? 2 * b.sensorLines : b.sensorLines) + 40;
    if (hdr) v0 *= 2;
    r.baseFrameLines = v0;
    r.gpifPace = b.gpifPace;

    // The sensor's readout of a line, and the link's share of it: a line carries hb
    // sensor lines, and in HDR two readouts.
    const float q = std::min(hb == 2 || wide ? 594000.0f : 712800.0f, frameMemoryRateHdr);
    // For an unbinned width of 3856 this is 4176000 / 594000 = 7.03 for 16-bit output and 5.86 at
    // the faster 8-bit rate, unless frameMemoryRateHdr is lower.
    const float readoutFloor = float(320 / hb + b.sensorWidth) * 1000.0f / q;
    const float split = float(hb) * (hdr ? 2.0f : 1.0f);
    float lt;
    if (hasFrameMemory) {
        lt = b.lineBytes * 1000.0f / frameMemoryRate / split;
    } else {
        lt = std::min(b.period / float(v0), 3.0f * b.lineBytes * 1000.0f / b.link / split);
        lt = std::max(lt, b.lineBytes * 1000.0f / b.rate / split);
    }
    if (!longExp) lt = T::SlackFloor(lt, b, float(kShutterMax));
    const float fixedFloor = wide && (hdr || hb == 1) ? 7.4f : 4.6f;
    // The largest bound wins. With those widths, unbinned 16-bit is held by the fixed 7.4 and
    // unbinned 8-bit by the readout's 5.86.
    lt = std::max({lt, fixedFloor, readoutFloor});
    lt = T::LongExposureFloor(lt, *this);
    r.lineTime = lt;
    r.linePeriods = T::LinePeriods(lt, *this);
    // The line time is now a whole number of clock periods. The line counts below use this value,
    // not the wished one, so that they match what the sensor runs at.
    const float l = lineClockUnit * float(r.linePeriods);
    r.actualLineTime = l;

    // Frame lines go in steps of u; the shutter line is at least `base`.
    const int64_t u = hdr ? 4 : 2, base = hdr ? 16 : 8;
    const int64_t maxLines = int64_t(maxFrameLines);
    auto roundUp = [u](int64_t v) { return (v + u - 1) / u * u; };
    int64_t v, shutter;
    if (!longExp) {
        const int64_t byPeriod = int64_t(b.period / l);
        v = roundUp(byPeriod > int64_t(v0) ? byPeriod : int64_t(v0));
        // The exposure is cut to whole steps but keeps at least one: 101 lines become 100 outside
        // HDR.
        const int64_t n = std::max(T::ExposureLines(b.exposure, l), u) / u * u;
        // The exposure runs from the shutter line to the end of the frame, so a long one stretches
        // the frame. With 2220 lines, n = 100 puts the shutter at 2120, while n = 5000 gives 5008
        // lines and shutter 8.
        v = std::max(v, base + n);
        shutter = std::min<int64_t>(v - n, kShutterMax);
        if (v > maxLines) v = maxLines - 3;
        r.framePeriod = l * float(v);
    } else {
        // A long exposure is not counted in lines: the frame keeps its shortest length, the
        // shutter its earliest line, and the period is the transfer time.
        v = roundUp(v0);
        if (v > maxLines) v = maxLines - 3;
        shutter = base;
        r.framePeriod = b.transfer;
    }
    r.frameLines = uint32_t(v);
    r.shutter = uint32_t(shutter);
    r.frameReadoutTime = uint32_t(float(v0) * l);
    const float frameBytes = b.lineBytes * float(b.height) * 1000.0f;
    // With frame memory the data is spread over the transfer time, otherwise over the readout of
    // the base lines.
    r.frameTransferPace = std::trunc(hasFrameMemory ? frameBytes / b.transfer : frameBytes / (float(v0) * l));
    return r;
}
