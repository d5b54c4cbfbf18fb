#include "VRSImx464.h"

#include <algorithm>

#include "VRSImx464Tables.h"
#include "VRSSensorProfile.h"

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegCropX = 0x302C, kRegCropWidth = 0x302E;
constexpr uint16_t kRegAdcDepth = 0x3050, kRegOutputDepth = 0x319D;  // 1: 12-bit, 0: 10-bit
constexpr uint16_t kRegCropHeightA = 0x3056, kRegCropY = 0x3074, kRegCropHeightB = 0x3076;
constexpr uint16_t kRegReadEnd = 0x30D8, kRegLeadA = 0x30CE, kRegLeadB = 0x30C6;

// The crop registers count from the sensor's first effective pixel and line.
constexpr uint32_t kCropOffsetX = 36, kCropOffsetY = 60;
constexpr uint32_t kLastReadLine = 1604;

constexpr H::Design kDesign{
    .sensorClass = vrs::SensorClass::Imx464,
    .hold = 0x3001,
    .streaming = {{}, imx464::kStart, 25, imx464::kStop, {}},
    .initProgram = imx464::kInitProgram,
    // The sensor emits 22 lines before its window.
    .init = {H::InitOrder::FpgaResetLast, 22},
    // Above the switch the code counts from it: the register's 0..240 spans the rest
    // of the range.
    .gain = {.reg = 0x30E8, .hcgReg = 0x3019, .step = 3},
    .offset = {.reg = 0x3302},
    .shutter = {.reg = 0x3058},  // 3 bytes: the exposure's first line
};

}  // namespace

VRSImx464::VRSImx464(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx464::~VRSImx464() {
    Shutdown();
}

bool VRSImx464::CamStartPosSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    cropStartX = b * uint32_t(std::max(0, int32_t(startX)));
    cropStartY = b * uint32_t(std::max(0, int32_t(startY)));
    CamCropRegSet();
    return true;
}

void VRSImx464::CamCropRegSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const uint32_t stepX = b == 4 ? 24 : 12;
    const uint32_t stepY = b == 3 ? 12 : b == 4 ? 8 : 4;
    uint32_t x = cropStartX;
    while (x + windowWidth > maxWidth) {
        if (x <= stepX) {
            x = 0;
            break;
        }
        x -= stepX;
    }
    // Stepped back or not, the start stays on the sensor's steps.
    x = x / stepX * stepX;
    const uint32_t y = cropStartY / stepY * stepY;
    cropStartX = x;
    cropStartY = y;
    sensorStartX = x;
    sensorStartY = y;
    hwStartX = x / b;
    hwStartY = y / b;
    const bool farDown = y + kCropOffsetY >= 110;
    auto hold = Hold();
    hold.Write(kRegCropX, x + kCropOffsetX, 2);
    hold.Write(kRegCropY, y + kCropOffsetY, 2);
    hold.Write(kRegReadEnd, std::min(y + 66 + windowHeight, kLastReadLine), 2);
    hold.Write(kRegLeadA, farDown ? 100 : 0, 2);
    hold.Write(kRegLeadB, farDown ? 18 : 0, 2);
}

bool VRSImx464::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const bool wide = is16Bit;
    windowWidth = (b * imgWidth + 23) / 24 * 24;
    windowHeight = b * imgHeight;
    Fx3ImgSenWrite(kRegOutputDepth, uint16_t(wide ? 1 : 0));
    Fx3ImgSenWrite(kRegAdcDepth, uint16_t(wide ? 1 : 0));
    {
        auto hold = Hold();
        hold.Write(kRegCropWidth, windowWidth, 2);
        hold.Write(kRegCropHeightB, windowHeight, 2);
        hold.Write(kRegCropHeightA, windowHeight, 2);
    }
    SetOutputSize(wide ? 1 : 0);
    return true;
}

VRSSensorTiming::Result VRSImx464::ComputeTiming() const {
    // An unbinned image of 1538 rows gives 1573 base lines.
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 35,
                                            .lineFloor = is16Bit ? 9.5f : 6.5f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 3,
                                            .shutterLead = 0});
}
