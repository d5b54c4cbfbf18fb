/*
 * Turns exposure, gain, offset and window settings into AR0130 register values and carries the
 * sensor through reset, start, stop and temperature readings. The setters for those four compute
 * their values under paramMutex, raise a dirty flag and hand over to ParamSetLocked, which writes
 * the flagged groups and then, where needed, the context switch. ComputeTiming does the frame
 * arithmetic on a snapshot from CurrentTimingInput, and ApplyTiming stores the result for the next
 * write. A start or stop that fails sets needRestart, which makes the next CamStart stop the
 * sensor first.
 */
#include "VRSAr0130.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "ControlReplies.h"
#include "VRSAr0130Data.h"
#include "VRSAr0130Tables.h"
#include "VRSLog.h"
#include "VRSSensorProfile.h"

namespace {

using namespace ar0130;

// With a 100 ms pause before each poll, a stop waits about one second at most for standby.
constexpr int kStopPolls = 10;

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Clock periods in a line of `us`, within what the line length register takes.
uint16_t LineLengthFor(float us, float clock) {
    // The clamp comes before the cast because converting a float outside the range of uint16_t is
    // undefined. On the slow clock 100 µs gives 100 / 0.04 = 2500 periods; 10 µs gives 250, which
    // is raised to 1390, a line of 55.6 µs.
    const float periods = std::trunc(us / clock);
    return uint16_t(std::clamp(periods, float(kMinLineLength), 65535.0f));
}

}  // namespace

VRSAr0130::VRSAr0130(int index, uint16_t pid) {
    productID = pid;
    deviceIndex = index;
    CamAttributesInit();
}

VRSAr0130::~VRSAr0130() {
    if (isOpened) {
        // The frame thread must not start the sensor again behind the stop.
        StopExposure();
        CamStop();
    }
    // Needed for a closed camera too, and here rather than later: the threads reach paramMutex and
    // the cache, which are gone once this destructor has finished.
    StopThreads();
}

void VRSAr0130::CamAttributesInit() {
    if (deviceIndex < 0) return;
    VRSSensorProfile::Apply(*this, vrs::SensorClass::Ar0130);
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSAr0130::CamInit() {
    if (!isOpened) return false;
    {
        // These flags describe what the sensor holds, which the reset below makes void. With
        // contextB false and no switch pending, the first window write flips to context B.
        VRSLock lock(paramMutex);
        windowDirty = gainDirty = offsetDirty = paramsDirty = false;
        contextB = switchPending = longExpStreaming = false;
        runningLine.reset();
    }
    FpgaReset();
    Pause(5);
    FpgaSenReset(true);
    Pause(5);
    FpgaSenReset(false);
    Pause(20);
    VRSSensorRow::WriteProgram(*this, kInitProgram);
    CamStop();
    FpgaWBModeSet(isColor, false, 0);
    FpgaImgCropSet(0, 0);
    Fx3ImgSenWrite(kRegFineIntegration, uint16_t(0));
    Fx3ImgSenWrite(kRegFineIntegrationB, uint16_t(0));
    Fx3ImgSenWrite(kRegDatapath, isColor ? kDatapathColour : kDatapathMono);
    if (const auto t = ReadTemperature()) {
        VRSLock lock(paramMutex);
        RecordTemperature(*t, true);
    }
    needRestart = false;
    return true;
}

bool VRSAr0130::CamStop() {
    // The chain ends at the first failure, so a failed FPGA stop leaves the later requests unsent.
    // The flags below are cleared either way: from then on setters are no longer held back, and
    // timing may choose a new line.
    const bool ok = FpgaStop() && Fx3CamStop() && Fx3ImgSenWrite(kRegResetStream, kStreamStop);
    {
        VRSLock lock(paramMutex);
        longExpStreaming = false;
        runningLine.reset();
    }
    if (!ok) {
        needRestart = true;
        return false;
    }
    // The sensor finishes the frame it is reading out before it reports standby.
    for (int i = 0; i < kStopPolls; ++i) {
        Pause(100);
        uint8_t status[2] = {};
        if (Fx3ImgSenRead(kRegFrameStatus, status, 2) && (status[0] & kStatusStandby)) break;
    }
    needRestart = false;
    return true;
}

bool VRSAr0130::CamStart() {
    if (needRestart) {
        if (!CamStop()) return false;
        Pause(20);
    }
    bool ok = Fx3CamStart() && FpgaStart();
    // Read once, so that the hold-back flag, the running line and the stream command below all
    // follow the same mode even if the setting changes during the start.
    const bool isLong = isLongExposure;
    {
        VRSLock lock(paramMutex);
        // A start takes every held-back change, whatever the last stream was.
        longExpStreaming = false;
        // Values counted for the clock of a stream that ran are counted again for
        // the clock this start selects.
        if (frameLengthLines != 0) {
            // CurrentTimingInput leaves `running` empty, so the clock is chosen afresh. A stream
            // started at 50 ms and then set to 200 ms kept its fast-clock line; here the slow
            // clock wins, the lines differ, and frame length and integration are counted again. A
            // frameLengthLines of 0 means no timing was ever applied.
            const Timing fresh = ComputeTiming(CurrentTimingInput());
            if (!(fresh.line == Line{lineSlowClock, lineLengthPck})) {
                ApplyTiming(fresh);
                windowDirty = true;
            }
        }
        // Forces the switch to be written even when no value changed, because the switch word also
        // carries the clock that this start selects.
        paramsDirty = true;
        ParamSetLocked(false, true);
        // From here on a long exposure holds changes back, and video keeps this line.
        longExpStreaming = isLong;
        if (isLong)
            runningLine.reset();
        else
            runningLine = Line{lineSlowClock, lineLengthPck};
    }
    Pause(5);
    // Streaming is switched on last, once window, timing and clock are in the sensor.
    if (ok) ok = Fx3ImgSenWrite(kRegResetStream, isLong ? kStreamTriggered : kStreamVideo);
    needRestart = !ok;
    return ok;
}

bool VRSAr0130::CamLowPowerSet(bool on) {
    if (on) {
        bool held;
        {
            VRSLock lock(paramMutex);
            held = longExpStreaming;
        }
        // Outside a long-exposure stream this passes false, so a request for low power leaves the
        // sensor clock running.
        FpgaSenLowPower(held);
        return true;
    }
    FpgaSenLowPower(false);
    Pause(5);
    {
        VRSLock lock(paramMutex);
        // A switch that cannot be built stays pending: the frame is read out with
        // what the sensor holds, and the next write tries again.
        ParamSetLocked(true, false);
    }
    // Read without paramMutex, so that setters do not wait for the controller. Once the ring has
    // been filled, a good reading here replaces the mean alone and stays out of the ring, which
    // gets no samples during a long exposure.
    const auto t = ReadTemperature();
    VRSLock lock(paramMutex);
    if (t && !tempRead)
        RecordTemperature(*t, true);
    else
        tempMean = t ? *t : -300.0f;
    return true;
}

bool VRSAr0130::CamLongExpFinishOpt() {
    return true;
}

bool VRSAr0130::CamGainSet(unsigned g) {
    // Splits the gain into a coarse stage and a fine factor. For g = 100 the linear gain is 3.16;
    // the first stage it reaches is 2.5 (code 0x101), which leaves 1.265. The fine code is then 1
    // * 32 + trunc(0.265 * 32) = 40, with column stage 1 and the boost on. For g = 0 no stage
    // matches and the fine code is 32.
    const float linear = std::pow(10.0f, float(g) / 200.0f);
    float factor = linear;
    uint16_t stage = 0;
    for (const GainStage& s : kGainStages)
        if (linear >= s.atLeast) {
            factor = linear / s.factor;
            stage = s.code;
            break;
        }
    const float whole = std::trunc(factor);
    const uint8_t fine = whole >= 8.0f
                             ? kFineGainMax
                             : uint8_t(whole * 32.0f + std::min(std::trunc((factor - whole) * 32.0f), 31.0f));
    VRSLock lock(paramMutex);
    columnGainStage = uint8_t(stage >> 8);
    gainBoost = (stage & 0xFF) != 0;
    fineGainCode = fine;
    gainDirty = true;
    return ParamSetLocked(false, false) != ParamResult::SwitchReadFailed;
}

bool VRSAr0130::CamOffSet(unsigned offset) {
    VRSLock lock(paramMutex);
    pedestal = uint16_t(offset);
    offsetDirty = true;
    return ParamSetLocked(false, false) != ParamResult::SwitchReadFailed;
}

bool VRSAr0130::CamStartPosSet() {
    const uint32_t b = bin;
    // Starts are rounded down to even pixels, which keeps the colour pattern in phase. The end
    // registers are inclusive: with bin 1, startX 101 and width 1280, x is 100 and the columns run
    // from 103 to 1382, exactly 1280 of them. `bin` must be at least 1, since the start is divided
    // by it again.
    const uint32_t x = (b * uint32_t(std::max(0, int32_t(startX)))) & ~1u;
    const uint32_t y = (b * uint32_t(std::max(0, int32_t(startY)))) & ~1u;
    sensorStartX = x;
    sensorStartY = y;
    hwStartX = x / b;
    hwStartY = y / b;
    VRSLock lock(paramMutex);
    colStart = uint16_t(x + 3);
    rowStart = uint16_t(y + 6);
    colEnd = uint16_t(x + 2 + b * imgWidth);
    rowEnd = uint16_t(y + 5 + b * imgHeight);
    windowDirty = true;
    return ParamSetLocked(false, false) != ParamResult::SwitchReadFailed;
}

bool VRSAr0130::CamResolutionSet() {
    const uint32_t s = softBin;
    FpgaImgSizeSet(s * imgWidth, s * imgHeight, is16Bit, 0, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    return true;
}

VRSAr0130::TimingInput VRSAr0130::CurrentTimingInput() const {
    TimingInput in{};
    in.imgWidth = imgWidth;
    in.imgHeight = imgHeight;
    in.softBin = softBin;
    in.is16Bit = is16Bit;
    in.hasFpgaBin = hasFpgaBin;
    in.hasFrameMemory = hasFrameMemory;
    in.exposure = exposure;
    in.isLongExposure = isLongExposure;
    in.isUSB3 = isUSB3;
    in.usb2Bandwidth = usb2Bandwidth;
    in.usb3Bandwidth = usb3Bandwidth;
    in.isUsbBwLimitSupported = isUsbBwLimitSupported;
    in.usbBwLimit = usbBwLimit;
    in.isFrameRateLimitSupported = isFrameRateLimitSupported;
    in.frameRateLimit = frameRateLimit;
    return in;
}

// Works in three steps: the shortest frame period allowed, then a line length, then frame and
// integration in lines. Take 1280x960 in 8 bits, no binning, no frame memory or limits, 400000
// kB/s and a 10 ms exposure. The transfer needs 3072 µs, so the period is 10000; the line time of
// 9.6 µs is raised to 1390 clocks, 15.44 µs. That gives 990 frame lines and 647 integration lines,
// a frame of about 15.3 ms.
VRSAr0130::Timing VRSAr0130::ComputeTiming(const TimingInput& in) {
    Timing t{};
    const uint32_t s = std::max<uint32_t>(in.softBin, 1);
    const uint32_t tw = in.hasFpgaBin ? in.imgWidth : s * in.imgWidth;
    const uint32_t th = in.hasFpgaBin ? in.imgHeight : s * in.imgHeight;
    const float lineBytes = float((in.is16Bit ? 2 : 1) * tw);
    const uint32_t v0 = s * in.imgHeight + 30;

    const float budget = in.isUSB3 ? in.usb3Bandwidth : in.usb2Bandwidth;
    float rate = in.isUsbBwLimitSupported ? budget * float(in.usbBwLimit) / 100.0f : budget;
    // The lower bound also keeps the divisions by `rate` away from zero under a very small limit.
    rate = std::max(rate, 12000.0f);
    float transfer = lineBytes * float(th) * 1000.0f / rate;
    if (in.hasFrameMemory) transfer *= 0.95f;
    const float exp = float(in.exposure);
    float period = std::max({exp, transfer, 0.0f});
    if (in.isFrameRateLimitSupported && in.frameRateLimit > 0)
        period = std::max({1000000.0f / float(in.frameRateLimit), transfer, exp});

    t.slowClock = in.exposure > kSlowClockAbove;
    const bool slow = in.running ? in.running->slowClock : t.slowClock;
    const float clock = slow ? kSlowClock : kFastClock;
    const float floorTime = lineBytes * 1000.0f / rate;  // a line may not outrun the USB budget
    // The cap of three line times at the full budget makes a longer period add lines instead of
    // stretching them. The floor wins over the cap: at a 25 % limit a line needs four such times.
    float lt = std::min(period / float(v0), 3.0f * lineBytes * 1000.0f / budget);
    lt = std::max(lt, floorTime);
    // A streaming sensor keeps its line, so that every change goes in with the
    // context switch; only a smaller USB budget lengthens it.
    const uint16_t pck = in.running ? std::max(in.running->lineLengthPck, LineLengthFor(floorTime, clock))
                                    : LineLengthFor(lt, clock);
    const float l = float(pck) * clock;
    t.line = Line{slow, pck};
    t.lineTime = l;

    int64_t v, n;
    if (!in.isLongExposure) {
        v = v0;
        if (float(v0) < period / l) v = int64_t(period / l);
        n = int64_t(exp / l);
        if (n == 0) n = 1;
        // With integration at most 65530, the frame can be one line longer and still fit its
        // 16-bit register, so the limit on `v` never brings it down to `n`.
        if (n > kMaxIntegration) n = kMaxIntegration;
        if (v - n < 1) v = n + 1;
        v = std::min<int64_t>(v, 0xFFFF);
        t.framePeriod = uint32_t(float(v) * l);
        t.frameReadoutTime = t.framePeriod;
    } else {
        // Integration fills the frame but for one line, whatever exposure was asked for. With the
        // shortest slow-clock line, 55.6 µs, that is 7194 frame lines and 7193 of integration.
        v = std::clamp<int64_t>(int64_t(kLongFrameSpan / l), v0, 0xFFFF);
        n = v - 1;
        t.framePeriod = kLongFramePeriod;
        t.frameReadoutTime = kLongFramePeriod;
    }
    t.frameLengthLines = uint16_t(v);
    t.coarseIntegration = uint16_t(n);
    const float frameBytes = float(uint64_t(in.is16Bit ? 2 : 1) * tw * th);
    t.frameTransferPace = std::trunc(frameBytes * 1000.0f / float(std::max<uint32_t>(t.framePeriod, 1)));
    return t;
}

void VRSAr0130::ApplyTiming(const Timing& t) {
    // The two clock flags may differ: lineSlowClock belongs to the line being counted, slowClock
    // is what the next start puts into the switch. Nothing is sent here; the caller has to raise
    // windowDirty.
    lineLengthPck = t.line.lineLengthPck;
    lineSlowClock = t.line.slowClock;
    frameLengthLines = t.frameLengthLines;
    coarseIntegration = t.coarseIntegration;
    slowClock = t.slowClock;
    framePeriod = float(t.framePeriod);
    frameReadoutTime = t.frameReadoutTime;
    frameTransferPace = t.frameTransferPace;
    VRS_LOG(Debug, Sensor,
            "AR0130 timing: exposure %llu us, line %u clocks%s, frame %u lines, integration %u, "
            "readout %u us, period %.0f us",
            (unsigned long long)exposure, unsigned(t.line.lineLengthPck),
            t.line.slowClock ? " (slow clock)" : "", unsigned(t.frameLengthLines),
            unsigned(t.coarseIntegration), unsigned(t.frameReadoutTime), double(t.framePeriod));
}

bool VRSAr0130::CamExpTimeSet() {
    VRSLock lock(paramMutex);
    TimingInput in = CurrentTimingInput();
    // Empty when stopped or in a long-exposure stream, which leaves the line free to change.
    in.running = runningLine;
    ApplyTiming(ComputeTiming(in));
    windowDirty = true;
    return ParamSetLocked(false, false) != ParamResult::SwitchReadFailed;
}

VRSAr0130::ParamResult VRSAr0130::CamSenParamSet(bool force, bool atStart) {
    VRSLock lock(paramMutex);
    return ParamSetLocked(force, atStart);
}

VRSAr0130::ParamResult VRSAr0130::ParamSetLocked(bool force, bool atStart) {
    // The dirty flags stay raised, so repeated changes during a long exposure collapse into one
    // write of the latest values.
    if (!force && longExpStreaming) return ParamResult::HeldBack;
    if (windowDirty) {
        windowDirty = false;
        // The context a pending switch will select is still idle: write it again.
        if (!switchPending) contextB = !contextB;
        switchPending = true;
        const Context& c = contextB ? kContextB : kContextA;
        Fx3ImgSenWrite(c.rowStart, rowStart);
        Fx3ImgSenWrite(c.colStart, colStart);
        Fx3ImgSenWrite(c.rowEnd, rowEnd);
        Fx3ImgSenWrite(c.colEnd, colEnd);
        Fx3ImgSenWrite(c.frameLength, frameLengthLines);
        Fx3ImgSenWrite(c.coarseIntegration, coarseIntegration);
        // Line length has one register for both contexts, so the switch cannot defer it.
        Fx3ImgSenWrite(kRegLineLength, lineLengthPck);
        paramsDirty = true;
    }
    if (gainDirty) {
        gainDirty = false;
        Fx3ImgSenWrite(kRegGainBoost, gainBoost ? kBoostOn : kBoostOff);
        Fx3ImgSenWrite(kRegFineGain, uint16_t(fineGainCode));
        Fx3ImgSenWrite(kRegFineGainB, uint16_t(fineGainCode));
        // The column gain sits in the switch word, so a gain change needs that write as well. The
        // pedestal below does not, and goes out alone.
        paramsDirty = true;
    }
    if (offsetDirty) {
        offsetDirty = false;
        Fx3ImgSenWrite(kRegPedestal, pedestal);
    }
    if (!paramsDirty) return ParamResult::Written;

    uint16_t base;
    if (atStart) {
        base = slowClock ? kSwitchSlowClock : kSwitchFastClock;
    } else {
        // The running clock is kept; without a reading there is nothing sound to write.
        uint16_t now = 0;
        if (!Fx3ImgSenRead(kRegContextSwitch, &now, 1)) return ParamResult::SwitchReadFailed;
        base = uint16_t(kSwitchFastClock | (now & kSwitchSlowClockBit));
    }
    // The column stage goes into two fields of the word. Slow clock, context B and stage 3 give
    // 0x5000 + 0x2000 + 0x30 + 0x300 = 0x7330.
    const uint16_t value =
        uint16_t(base + (contextB ? kSwitchContextB : 0) + columnGainStage * 16 + columnGainStage * 256);
    paramsDirty = false;
    if (Fx3ImgSenWrite(kRegContextSwitch, value))
        switchPending = false;
    else
        paramsDirty = true;  // the sensor still runs the other context: switch again next time
    return ParamResult::Written;
}

std::optional<float> VRSAr0130::ReadTemperature() {
    int16_t t[4] = {};
    if (!Fx3TempGet(t, sizeof t)) return std::nullopt;
    return ControlReplies::ClimateOf(t).sensor;
}

void VRSAr0130::RecordTemperature(float t, bool fillRing) {
    if (fillRing) {
        std::fill(std::begin(tempSamples), std::end(tempSamples), t);
        tempIndex = 0;
    } else {
        // After a fill with 20 °C, one sample of 28 °C moves the mean to (7 * 20 + 28) / 8 = 21.
        tempSamples[tempIndex] = t;
        tempIndex = uint8_t((tempIndex + 1) % 8);
    }
    float sum = 0;
    for (float v : tempSamples) sum += v;
    tempMean = sum * 0.125f;
    tempRead = true;
}

float VRSAr0130::CamTemperatureGet() {
    {
        VRSLock lock(paramMutex);
        // The sensor rests through a long exposure: leave the controller alone.
        if (longExpStreaming) return tempRead ? tempMean : -300.0f;
    }
    const auto t = ReadTemperature();
    VRSLock lock(paramMutex);
    // A reading before any other fills the ring, so the mean never counts empty slots.
    if (t) RecordTemperature(*t, !tempRead);
    return tempRead ? tempMean : -300.0f;
}
