/*
 * Carries the operations that the large-format sensor classes share, steered by the Design each
 * one supplies. CamInit resets the sensor, writes the design's programs and ends stopped. CamStart
 * and CamStop go through the same four parts in opposite order, and needRestart carries a failure
 * of either to the next start. CamInit and CamStart reach CamStop while holding programMutex, so
 * that mutex must be re-entrant. The static helpers turn gain and exposure into register values
 * for the derived classes.
 */
#include "VRSLargeSensor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

#include "ControlReplies.h"
#include "VRSLog.h"
#include "VRSSensorProfile.h"

namespace {

constexpr uint16_t kRegStandby = 0x0000;
constexpr uint16_t kStandbyOperating = 4, kStandbyOff = 5;
constexpr uint16_t kPowerOperating = 1, kPowerLow = 5;

constexpr uint8_t kStatusLinkUp = 0x02;
constexpr int kLinkAttempts = 50;
// Pulses fall on attempts 10, 20, 30 and 40, about 200 ms apart with the 20 ms pause after each
// status read.
constexpr int kReconnectEvery = 10;

}  // namespace

// The design is copied, but its spans only refer to the register rows, so those must outlive this
// object.
VRSLargeSensor::VRSLargeSensor(int index, uint16_t pid, const Design& design)
    : powerRegister_(design.powerRegister), design_(design) {
    productID = pid;
    deviceIndex = index;
}

void VRSLargeSensor::CamAttributesInit() {
    if (deviceIndex < 0) return;
    VRSSensorProfile::Apply(*this, design_.sensorClass);
    hasBinOutMode = 1;
    VRSSensorProfile::SetHardwareBin(*this, {2, 3});
    VRSSensorProfile::SetSensorModes(*this, {0, 1});
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSLargeSensor::CamInit() {
    VRSLock lock(programMutex);
    if (!isOpened) return false;
    ResetSensor();
    for (const std::span<const VRSSensorRow> rows : {design_.wake, design_.initProgram, design_.initTail})
        VRSSensorRow::WriteProgram(*this, rows);
    FinishInit();
    return true;
}

float VRSLargeSensor::CamTemperatureGet() {
    int16_t t[4] = {};
    return ReadTemperature(design_.humidity, t, sizeof t);
}

bool VRSLargeSensor::CamLowPowerSet(bool on) {
    VRSLock lock(programMutex);
    return PowerStateLowPower(on);
}

bool VRSLargeSensor::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    // Offset 10 writes 80. The cast keeps 16 bits, so 8191 is the largest offset that does not
    // wrap.
    return WriteCopies(design_.blackLevel, uint16_t(8 * o), 2);
}

// With bin 2, a start of 100 and a lead of 50 the register takes 250, while hwStartY becomes 100
// and sensorStartY 200: the lead goes to the sensor only. Takes no lock of its own.
VRSLargeSensor::Start VRSLargeSensor::WriteVerticalStart(uint16_t reg, uint32_t lead) {
    const uint32_t b = bin;
    const Start start{uint32_t(std::max(0, int32_t(startX))), uint32_t(std::max(0, int32_t(startY)))};
    hwStartY = start.y;
    sensorStartY = b * start.y;
    uint16_t vStart = uint16_t(b * start.y + lead);
    Fx3ImgSenWrite(reg, &vStart, 1);
    return start;
}

void VRSLargeSensor::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void VRSLargeSensor::Shutdown(std::span<const VRSSensorRow> powerDown) {
    if (isOpened) {
        StopExposure();
        CamStop();
        VRSSensorRow::WriteProgram(*this, powerDown);
    }
    // Outside the condition, so the threads are joined even when the camera is not open.
    StopThreads();
}

void VRSLargeSensor::ResetSensor() {
    Pause(100);
    FpgaSenReset(true);
    Pause(1);
    FpgaSenReset(false);
    Pause(1);
    Fx3ImgSenWrite(powerRegister_, kPowerOperating);
    Fx3ImgSenWrite(kRegStandby, kStandbyOperating);
}

void VRSLargeSensor::FinishInit() {
    CamStop();
    FpgaReset();
    Pause(1);
    FpgaWBModeSet(isColor, false, 0);
    needRestart = false;
    VRS_LOG(Debug, Sensor, "%s initialised", sensorName);
}

bool VRSLargeSensor::CamStop() {
    VRSLock lock(programMutex);
    bool ok = FpgaStop() && Fx3ImgSenWrite(powerRegister_, kPowerLow);
    if (ok) {
        Pause(1);
        ok = Fx3ImgSenWrite(kRegStandby, kStandbyOff) && Fx3CamStop();
    }
    needRestart = !ok;
    if (!ok) VRS_LOG(Warning, Sensor, "%s did not stop; the next start stops it first", sensorName);
    return ok;
}

bool VRSLargeSensor::CamStart() {
    VRSLock lock(programMutex);
    if (needRestart) {
        // A failed stop leaves needRestart set, so the next start tries the stop again before it
        // wakes the sensor.
        if (!CamStop()) return false;
        Pause(20);
    }
    bool ok = Fx3CamStart() && Fx3ImgSenWrite(kRegStandby, kStandbyOperating);
    if (ok) {
        Pause(1);
        ok = Fx3ImgSenWrite(powerRegister_, kPowerOperating);
    }
    if (ok) {
        Pause(design_.pauseBeforeFpga);
        ok = FpgaStart();
    }
    needRestart = !ok;
    if (!ok) VRS_LOG(Warning, Sensor, "%s did not start; the next start stops it first", sensorName);
    return ok;
}

// Holds programMutex for the whole wait, so other programming blocks until the link is up or the
// attempts run out.
bool VRSLargeSensor::CamLongExpFinishOpt() {
    VRSLock lock(programMutex);
    for (int attempt = 0; attempt < kLinkAttempts; ++attempt) {
        uint8_t status = 0;
        if (!FpgaStaGet(&status)) return false;
        if (status & kStatusLinkUp) return true;
        // The link may not come back by itself after low power: pulse a reconnect now and then.
        if (attempt % kReconnectEvery == 0 && attempt > 0) FpgaSenReCon();
        Pause(20);
    }
    VRS_LOG(Warning, Sensor, "%s: the sensor link is still down after %d status reads", sensorName,
            kLinkAttempts);
    return false;
}

// Takes no lock itself; CamLowPowerSet holds it. Most pauses come before the result is tested, so
// they run after a refused step too. A failed step returns at once and undoes nothing done before
// it.
bool VRSLargeSensor::PowerStateLowPower(bool on) {
    if (on) {
        const bool asleep = Fx3ImgSenWrite(powerRegister_, kPowerLow);
        Pause(1);
        if (!asleep || !FpgaDrvStop(true)) return false;
        Pause(1);
        return FpgaSenLowPower(true);
    }
    const bool released = FpgaSenLowPower(false);
    Pause(5);
    if (!released) return false;
    const bool awake = Fx3ImgSenWrite(powerRegister_, kPowerOperating);
    Pause(10);
    if (!awake) return false;
    const bool driven = FpgaDrvStop(false);
    Pause(10);
    return driven && FpgaSenReCon();
}

// The analog part restarts at 0 at gains 5, 30 and hcg. With hcg 100: gain 3 gives analog 33 in
// range 0x22, 20 gives 15 in range 0x11, 99 gives 69, and 100 gives 0 with high conversion gain.
VRSLargeSensor::GainSplit VRSLargeSensor::SplitGain(unsigned g, unsigned hcg) {
    if (g < 5) return {0x22, g + 30, true, false};
    if (g < 30) return {0x11, g - 5, true, false};
    if (g < hcg) return {0, g - 30, false, false};
    return {0, g - hcg, false, true};
}

// Dividing by 200 turns 0.1 dB steps into an amplitude ratio: analog 60 is 6 dB, 10^-0.3 is about
// 0.501, and the code is 2042. The code nears 4095 as the gain grows, so equal gain steps move it
// less and less.
uint16_t VRSLargeSensor::AnalogCode(unsigned analog) {
    const float code = 4095.0f * (1.0f - std::pow(10.0f, -float(analog) / 200.0f));
    return uint16_t(std::min(4095.0f, std::trunc(code)));
}

bool VRSLargeSensor::WriteGainRange(const GainSplit& split, uint16_t modeRegister, uint16_t mode) {
    constexpr uint16_t kRegGainRange = 0x067F;
    // Collected with &= and not &&, which would skip the second write after a refused first one.
    bool ok = true;
    if (split.lowRange) {
        ok &= Fx3ImgSenWrite(modeRegister, mode);
        ok &= Fx3ImgSenCrypWrite(kRegGainRange, split.range);
    } else {
        ok &= Fx3ImgSenCrypWrite(kRegGainRange, split.range);
        ok &= Fx3ImgSenWrite(modeRegister, mode);
    }
    return ok;
}

bool VRSLargeSensor::WriteCopies(uint16_t reg, uint16_t value, uint16_t copies) {
    uint16_t values[2] = {value, value};
    // The limit of 2 matches the size of values; a larger count would read past the array.
    return Fx3ImgSenWrite(reg, values, std::min<uint16_t>(copies, 2));
}

bool VRSLargeSensor::WriteGainTune(uint16_t reg, bool high, uint16_t low, uint16_t highFirst,
                                   uint16_t highRest) {
    bool ok = Fx3ImgSenWrite(reg, high ? highFirst : low);
    ok &= Fx3ImgSenWrite(uint16_t(reg + 1), high ? highRest : low);
    ok &= Fx3ImgSenWrite(uint16_t(reg + 2), high ? highRest : low);
    return ok;
}

float VRSLargeSensor::ReadTemperature(bool withHumidity, int16_t* t, uint16_t bytes) {
    if (!Fx3TempGet(t, bytes)) {
        if (withHumidity) {
            // Overwrites the last readings, so a failed read cannot pass for a current one.
            // Without withHumidity both fields stay as they are.
            humidity = -1.0f;
            humidityTemp = -300.0f;
        }
        return -300.0f;
    }
    // t must hold at least this many values, whatever bytes says; CamTemperatureGet passes four.
    int16_t first[ControlReplies::kClimateBytes / 2];
    std::copy_n(t, std::size(first), first);
    const ControlReplies::Climate climate = ControlReplies::ClimateOf(first);
    if (withHumidity) {
        humidity = climate.humidity;
        humidityTemp = climate.humidityTemp;
    }
    return climate.sensor;
}

VRSSensorTiming::Result VRSLargeSensor::ComputeFrame(const VRSSensorTiming::Frame& frame) const {
    const VRSSensorTiming::Result r = VRSSensorTiming::Compute(*this, frame);
    VRSSensorTiming::Log(*this, r);
    return r;
}

// For 3000 frame lines, Halved turns S = 10 into 5, raises S = 1 to 2 and caps S = 2999 at 1498.
// The upper limit is applied last and wins in a very short frame: 6 lines give 1. The lower limits
// hold from 8 lines for Halved, 12 for HalvedBinned and 4 for Lines.
uint16_t VRSLargeSensor::ShutterValue(ShutterForm form, int64_t s, int64_t v) {
    switch (form) {
        case ShutterForm::Halved:
            return uint16_t(std::min<int64_t>(std::max<int64_t>(s / 2, 2), v / 2 - 2));
        case ShutterForm::HalvedBinned:
            return uint16_t(std::min<int64_t>(std::max<int64_t>(s / 2, 3), v / 2 - 3));
        case ShutterForm::Lines:
            break;
    }
    return uint16_t(std::min<int64_t>(s == 1 ? 2 : s, v - 2));
}
