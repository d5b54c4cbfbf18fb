#include "VRSImx432.h"

#include <algorithm>

#include "VRSImx428Map.h"
#include "VRSImx432Tables.h"
#include "VRSSensorProfile.h"

namespace {

using M = VRSImx428Map;

constexpr uint16_t kRegReadoutA = 0x3221, kRegReadoutB = 0x3225;  // 0x16 slow, 0x20 fast

constexpr float kSlowFps = 85;

constexpr VRSHoldSensor::Design kDesign = M::Design({.sensorClass = vrs::SensorClass::Imx432,
                                                     .initProgram = imx432::kInitProgram,
                                                     .start = imx432::kStart,
                                                     .stop = imx432::kStop,
                                                     .stepY = {16, 16, 48, 16},
                                                     .sensorBin2 = false});

}  // namespace

VRSImx432::VRSImx432(int index, uint16_t pid) : VRSHoldSensor(index, pid, kDesign) {
    CamAttributesInit();
}

VRSImx432::~VRSImx432() {
    Shutdown();
}

bool VRSImx432::CamInit() {
    return InitSensor([this] { isHighGain = false; });
}

bool VRSImx432::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    WriteGain(g);
    const bool highGain = g > kHighGain;
    if (highGain != isHighGain) {
        isHighGain = highGain;
        CamExpTimeSet();
    }
    return true;
}

bool VRSImx432::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    {
        auto hold = Hold();
        hold.Write(M::kRegWidth, (b * imgWidth + 7) / 8 * 8, 2);
        hold.Write(M::kRegHeight, (b * imgHeight + 15) / 16 * 16, 2);
    }
    SetOutputSize(1);
    return true;
}

bool VRSImx432::SlowReadout() const {
    // The period is in microseconds: 12500 means 80 frames per second and is slow, 10000 means 100
    // and is fast. It comes from the budget and not from ComputeTiming, which calls this method
    // itself.
    return isHighGain || 1000000.0f / VRSSensorTiming::BudgetOf(*this).period < kSlowFps;
}

VRSSensorTiming::Result VRSImx432::ComputeTiming() const {
    return VRSSensorTiming::Compute(*this, {.baseLines = softBin * imgHeight + 72,
                                            .lineFloor = SlowReadout() ? 9.8f : 6.75f,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = 12,
                                            .shutterLead = 0,
                                            .exposureOffset = M::kExposureOffset});
}

void VRSImx432::WriteExposure(const VRSSensorTiming::Result& t) {
    const uint16_t readout = SlowReadout() ? 0x16 : 0x20;
    Fx3ImgSenWrite(kRegReadoutA, readout);
    Fx3ImgSenWrite(kRegReadoutB, readout);
    VRSHoldSensor::WriteExposure(t);
}
