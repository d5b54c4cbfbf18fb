#include "VRSImx249.h"

#include <algorithm>

#include "VRSImx249Data.h"
#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

// Sensor registers by role.
constexpr uint16_t kRegHold = 0x020C;
constexpr uint16_t kRegLongFrameA = 0x022A, kRegLongFrameB = 0x025C;
constexpr uint16_t kRegBaseLinesA = 0x0244, kRegBaseLinesB = 0x024A;  // 3 bytes each
constexpr uint16_t kRegShutter = 0x029A;                              // 2 bytes: the exposure's first line
constexpr uint16_t kRegStartX = 0x0301, kRegStartY = 0x0303, kRegWidth = 0x0305, kRegHeight = 0x0307;
constexpr uint16_t kRegGain = 0x0404;
constexpr uint16_t kRegBlackLevel = 0x0458;

// The sensor reads whole blocks: a window is at least this wide.
constexpr uint32_t kMinWidth = 84;
// The sensor emits this many lines before its window.
constexpr uint16_t kLeadLines = 11;
// A frame this many lines beyond its base needs the long-frame set-up.
constexpr int64_t kLongFrameLines = 21;

constexpr VRSHoldSensor::Streaming kStreaming{{}, imx249::kStart, 20, imx249::kStop, {}};

}  // namespace

VRSImx249::VRSImx249(int index, uint16_t pid) : VRSHoldSensor(index, pid, kRegHold, kStreaming) {
    CamAttributesInit();
}

VRSImx249::~VRSImx249() {
    Shutdown();
}

void VRSImx249::CamAttributesInit() {
    if (deviceIndex < 0) return;
    isImx174 = P::Apply(*this, vrs::SensorClass::Imx249).sensor == vrs::Sensor::Imx174;
    hasBinOutMode = isImx174;
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSImx249::CamInit() {
    return InitSensor(imx249::kInitProgram, {InitOrder::FpgaResetLast, kLeadLines});
}

bool VRSImx249::CamLowPowerSet(bool on) {
    return FpgaLowPower(on);
}

bool VRSImx249::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegGain, g, 2);
    return true;
}

bool VRSImx249::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    auto hold = Hold();
    hold.Write(kRegBlackLevel, is16Bit ? o : o / 4, 2);
    return true;
}

bool VRSImx249::CamStartPosSet() {
    return SetStartHeld({.regX = kRegStartX, .regY = kRegStartY});
}

bool VRSImx249::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t s = softBin, b = bin;
    const bool wide = is16Bit;
    {
        auto hold = Hold();
        hold.Write(kRegWidth, std::max(b * imgWidth, kMinWidth), 2);
        hold.Write(kRegHeight, b * imgHeight, 2);
        const uint8_t* values = wide ? imx249::kDepth16Bit : imx249::kDepth8Bit;
        for (size_t i = 0; i < imx249::kDepthRows; ++i) {
            uint8_t v = values[i];
            if (i == 0 && isImx174) v = wide ? imx249::kImx174First16Bit : imx249::kImx174First8Bit;
            Fx3ImgSenWrite(imx249::kDepthRegisters[i], uint16_t(v));
        }
    }
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, wide ? 1 : 0, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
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

bool VRSImx249::CamExpTimeSet() {
    VRSLock lock(programMutex);
    const VRSSensorTiming::Result t = ComputeTiming();
    VRSSensorTiming::Publish(*this, t);
    {
        auto hold = Hold();
        hold.Write(kRegShutter, t.shutter, 2);
        if (!isImx174) {
            // The IMX249 times short and long lines with different set-ups.
            const bool shortLine = t.actualLineTime <= (is16Bit ? 25.5f : 24.0f);
            const uint8_t* block = shortLine ? imx249::kBlockShortLine : imx249::kBlockLongLine;
            for (size_t i = 0; i < imx249::kBlockRows; ++i)
                Fx3ImgSenWrite(imx249::kBlockRegisters[i], uint16_t(block[i]));
        }
        if (!isLongExposure && int64_t(t.frameLines) - int64_t(t.baseFrameLines) < kLongFrameLines) {
            Fx3ImgSenWrite(kRegLongFrameB, uint16_t(0));
            Fx3ImgSenWrite(kRegLongFrameA, uint16_t(0));
        } else {
            hold.Write(kRegBaseLinesA, t.baseFrameLines, 3);
            hold.Write(kRegBaseLinesB, t.baseFrameLines, 3);
            Fx3ImgSenWrite(kRegLongFrameB, uint16_t(0xFF));
            Fx3ImgSenWrite(kRegLongFrameA, uint16_t(1));
        }
    }
    VRSSensorTiming::Program(*this, t, false);
    return true;
}
