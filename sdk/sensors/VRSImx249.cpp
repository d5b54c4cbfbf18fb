/*
 * Programs either of two sensors through one register layout, with isImx174 choosing the values
 * that differ. The start, stop, gain and black-level sequences run in the base class from kDesign;
 * the code here adds the window and depth, the timing constants and the registers an exposure
 * needs beyond its shutter. The constructor settles isImx174 through CamAttributesInit before a
 * resolution or exposure reads it. ComputeTiming's result reaches WriteExposure through
 * CamExpTimeSet, which keeps the hold open around it.
 */
#include "VRSImx249.h"

#include <algorithm>

#include "VRSImx249Data.h"
#include "VRSImx249Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;
using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegLongFrameA = 0x022A, kRegLongFrameB = 0x025C;
constexpr uint16_t kRegBaseLinesA = 0x0244, kRegBaseLinesB = 0x024A;  // 3 bytes each
constexpr uint16_t kRegWidth = 0x0305, kRegHeight = 0x0307;

// The sensor reads whole blocks: a window is at least this wide.
constexpr uint32_t kMinWidth = 84;
// A frame this many lines beyond its base needs the long-frame set-up.
constexpr int64_t kLongFrameLines = 21;

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx249,
    .hold = 0x020C,
    .streaming = {{}, imx249::kStart, 20, imx249::kStop, {}},
    .initProgram = imx249::kInitProgram,
    // The sensor emits 11 lines before its window.
    .init = {H::InitOrder::FpgaResetLast, 11},
    .gain = {.reg = 0x0404},
    .offset = {.reg = 0x0458, .narrowDivisor = 4},
    .start = {.regX = 0x0301, .regY = 0x0303},
    .shutter = {.reg = 0x029A, .bytes = 2, .inTrigger = false},  // the exposure's first line
};

}  // namespace

VRSImx249::VRSImx249(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx249::~VRSImx249() {
    // Has to run here: once the base destructor starts, virtual calls no longer reach this class.
    Shutdown();
}

void VRSImx249::CamAttributesInit() {
    if (deviceIndex < 0) return;
    isImx174 = P::Apply(*this, vrs::SensorClass::Imx249).sensor == vrs::Sensor::Imx174;
    hasBinOutMode = isImx174;
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSImx249::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const bool wide = is16Bit;
    {
        auto hold = Hold();
        // A 64-pixel image at bin 1 still reads 84 columns.
        hold.Write(kRegWidth, std::max(b * imgWidth, kMinWidth), 2);
        hold.Write(kRegHeight, b * imgHeight, 2);
        const uint8_t* values = wide ? imx249::kDepth16Bit : imx249::kDepth8Bit;
        for (size_t i = 0; i < imx249::kDepthRows; ++i) {
            uint8_t v = values[i];
            // Only the first depth register differs between the two sensors.
            if (i == 0 && isImx174) v = wide ? imx249::kImx174First16Bit : imx249::kImx174First8Bit;
            Fx3ImgSenWrite(imx249::kDepthRegisters[i], uint16_t(v));
        }
    }
    SetOutputSize(wide ? 1 : 0);
    // The black level's scale follows the readout depth.
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSImx249::ComputeTiming() const {
    const float floor = isImx174 ? (is16Bit ? 6.2f : 4.85f) : (is16Bit ? 20.3f : 17.0f);
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 38,
                                            .lineFloor = floor,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 10,
                                            .shutterLead = 0,
                                            .exposureOffset = 13.73f});
}

void VRSImx249::WriteExposure(const VRSSensorTiming::Result& t) {
    VRSHoldSensor::WriteExposure(t);
    if (!isImx174) {
        // The IMX249 times short and long lines with different set-ups.
        const bool shortLine = t.actualLineTime <= (is16Bit ? 25.5f : 24.0f);
        const uint8_t* block = shortLine ? imx249::kBlockShortLine : imx249::kBlockLongLine;
        for (size_t i = 0; i < imx249::kBlockRows; ++i)
            Fx3ImgSenWrite(imx249::kBlockRegisters[i], uint16_t(block[i]));
    }
    // An ordinary exposure 20 lines over its base clears the long-frame set-up and one 21 lines
    // over sets it; a long exposure sets it at any count. The signed 64-bit difference keeps a
    // frame shorter than its base negative instead of wrapping to a huge count.
    if (!isLongExposure && int64_t(t.frameLines) - int64_t(t.baseFrameLines) < kLongFrameLines) {
        Fx3ImgSenWrite(kRegLongFrameB, uint16_t(0));
        Fx3ImgSenWrite(kRegLongFrameA, uint16_t(0));
    } else {
        // Both base counts go out before the two switches are turned on, and they stay in the
        // registers when the other branch clears those switches.
        VRSRegisterHold::WriteValue(*this, kRegBaseLinesA, t.baseFrameLines, 3);
        VRSRegisterHold::WriteValue(*this, kRegBaseLinesB, t.baseFrameLines, 3);
        Fx3ImgSenWrite(kRegLongFrameB, uint16_t(0xFF));
        Fx3ImgSenWrite(kRegLongFrameA, uint16_t(1));
    }
}
