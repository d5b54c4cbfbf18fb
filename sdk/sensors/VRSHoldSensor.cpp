/*
 * Drives sensors whose registers, steps and orders come from a Design: the methods read its rules
 * and send the resulting writes, grouped under a register hold where that matters. programMutex
 * keeps each sequence whole; WriteGain, WriteOffset and WriteExposure do not lock it themselves
 * and rely on their caller here. CamStart and CamStop share needRestart, so a sequence that broke
 * off is followed by a full stop before the next start.
 */
#include "VRSHoldSensor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ControlReplies.h"
#include "VRSLog.h"
#include "VRSSensorProfile.h"

VRSHoldSensor::VRSHoldSensor(int index, uint16_t pid, const Design& design) : design_(design) {
    productID = pid;
    deviceIndex = index;
}

void VRSHoldSensor::CamAttributesInit() {
    if (deviceIndex < 0) return;
    VRSSensorProfile::Apply(*this, design_.sensorClass);
    // The design's binning comes after the class profile so that it has the last word.
    if (design_.binOutMode) hasBinOutMode = 1;
    if (!design_.hardwareBin.empty()) VRSSensorProfile::SetHardwareBin(*this, design_.hardwareBin);
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSHoldSensor::CamInit() {
    return InitSensor();
}

void VRSHoldSensor::Pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool VRSHoldSensor::WriteRows(std::span<const VRSSensorRow> rows) {
    for (const VRSSensorRow& row : rows) {
        if (row.reg == VRSSensorRow::kPause)
            Pause(row.value);
        else if (!Fx3ImgSenWrite(row.reg, row.value))
            return false;
    }
    return true;
}

bool VRSHoldSensor::InitSensor(const std::function<void()>& afterProgram) {
    if (!isOpened) return false;
    VRSLock lock(programMutex);
    const Init& init = design_.init;
    // The order decides where the FPGA reset falls: before the sensor reset, or after the sensor
    // is programmed and stopped. `afterProgram` runs between program and stop in both.
    const bool resetFirst = init.order == InitOrder::FpgaResetFirst;
    if (resetFirst) {
        FpgaReset();
        Pause(1);
    } else {
        Pause(100);
    }
    FpgaSenReset(true);
    Pause(1);
    FpgaSenReset(false);
    Pause(1);
    if (resetFirst) Fx3CamStop();
    VRSSensorRow::WriteProgram(*this, design_.initProgram);
    // A window from before the reset no longer holds the start back.
    windowWidth = windowHeight = 0;
    if (afterProgram) afterProgram();
    CamStop();
    if (!resetFirst) {
        FpgaReset();
        Pause(1);
    }
    FpgaWBModeSet(isColor, false, 0);
    if (init.leadLines) FpgaImgCropSet(0, *init.leadLines);
    needRestart = false;
    VRS_LOG(Debug, Sensor, "%s initialised", sensorName);
    return true;
}

bool VRSHoldSensor::CamStop() {
    // CamStart and InitSensor call this with programMutex already held, so the mutex has to allow
    // the same thread to lock it again.
    VRSLock lock(programMutex);
    const bool ok = FpgaStop() && WriteRows(design_.streaming.stop) && Fx3CamStop() &&
                    WriteRows(design_.streaming.afterStop);
    needRestart = !ok;
    if (!ok) VRS_LOG(Warning, Sensor, "%s did not stop; the next start stops it first", sensorName);
    return ok;
}

bool VRSHoldSensor::CamStart() {
    VRSLock lock(programMutex);
    if (needRestart) {
        if (!CamStop()) return false;
        Pause(20);
    }
    // The FPGA starts last, after the sensor rows and the design's pause; a failure before that
    // leaves it unstarted.
    bool ok = WriteRows(design_.streaming.beforeStart) && Fx3CamStart() && WriteRows(design_.streaming.start);
    if (ok) {
        Pause(design_.streaming.pauseBeforeFpga);
        ok = FpgaStart();
    }
    needRestart = !ok;
    if (!ok) VRS_LOG(Warning, Sensor, "%s did not start; the next start stops it first", sensorName);
    return ok;
}

bool VRSHoldSensor::CamGainSet(unsigned g) {
    VRSLock lock(programMutex);
    WriteGain(g);
    return true;
}

void VRSHoldSensor::WriteGain(unsigned g) {
    const GainRule& rule = design_.gain;
    const unsigned hcg = unsigned(gainHCG);
    // From the threshold up, the high-gain mode supplies part of the gain and the register gets
    // the rest. With a threshold of 100, no hcgBase and a step of 3, g = 130 turns the mode on and
    // writes 10; g = 90 turns it off and writes 30. An hcgBase above the threshold would let the
    // unsigned subtraction wrap. The hold spans both writes, so mode and gain change together.
    const bool high = rule.hcgReg && g >= hcg;
    auto hold = Hold();
    if (rule.hcgReg) Fx3ImgSenWrite(*rule.hcgReg, uint16_t(high ? rule.hcgOn : 0));
    hold.Write(rule.reg, (high ? g - rule.hcgBase.value_or(hcg) : g) / rule.step, 2);
}

bool VRSHoldSensor::CamOffSet(unsigned o) {
    VRSLock lock(programMutex);
    WriteOffset(o);
    return true;
}

void VRSHoldSensor::WriteOffset(unsigned o) {
    auto hold = Hold();
    hold.Write(design_.offset.reg, is16Bit ? o : o / design_.offset.narrowDivisor, 2);
}

bool VRSHoldSensor::CamStartPosSet() {
    return SetStartHeld();
}

bool VRSHoldSensor::SetStartHeld() {
    VRSLock lock(programMutex);  // the window is read under it
    const StartRule& rule = design_.start;
    const uint32_t b = bin;
    const size_t k = std::clamp<uint32_t>(b, 1, 4) - 1;
    auto place = [&](uint32_t start, uint32_t step, uint32_t window, uint32_t size) {
        // Pulls the start back until the window fits, then rounds down, which cannot push it out
        // again. Start 1000, window 1920, size 2410 and step 16 give 490, then 480. With a window
        // of 0 only a start beyond the sensor size is moved.
        if (rule.keepWindow && start + window > size) start = size > window ? size - window : 0;
        return start / step * step;
    };
    const uint32_t x =
        place(b * uint32_t(std::max(0, int32_t(startX))), rule.stepX[k], windowWidth, maxWidth);
    const uint32_t y =
        place(b * uint32_t(std::max(0, int32_t(startY))), rule.stepY[k], windowHeight, maxHeight);
    {
        auto hold = Hold();
        // Only the registers may count in sensor-binned pixels; the published sensor start stays
        // in full pixels, and the hwStart values in units of `bin`, which must not be 0.
        hold.Write(rule.regX, rule.inSensorBin ? InSensorBin(x) : x, 2);
        hold.Write(rule.regY, rule.inSensorBin ? InSensorBin(y) : y, 2);
    }
    sensorStartX = x;
    sensorStartY = y;
    hwStartX = x / b;
    hwStartY = y / b;
    return true;
}

bool VRSHoldSensor::CamExpTimeSet() {
    VRSLock lock(programMutex);
    const VRSSensorTiming::Result t = ComputeTiming();
    VRSSensorTiming::Publish(*this, t);
    {
        // A sensor without a hold takes each value as it comes.
        std::optional<VRSRegisterHold> hold;
        if (design_.hold) hold.emplace(*this, *design_.hold);
        WriteExposure(t);
    }
    // Runs after the inner block has ended the hold, so the shutter value is released before the
    // rest of the timing is programmed.
    VRSSensorTiming::Program(*this, t, design_.shutter.inTrigger);
    return true;
}

void VRSHoldSensor::WriteExposure(const VRSSensorTiming::Result& t) {
    VRSRegisterHold::WriteValue(*this, design_.shutter.reg, t.shutter, design_.shutter.bytes);
}

void VRSHoldSensor::SetOutputSize(uint8_t formatCode, uint32_t heightFactor, bool hdr) {
    const uint32_t s = softBin;
    FpgaImgSizeSet(s * imgWidth, s * imgHeight * heightFactor, is16Bit, formatCode, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), hdr);
}

float VRSHoldSensor::CamTemperatureGet() {
    int16_t t[4] = {};
    if (!Fx3TempGet(t, sizeof t)) return -300.0f;
    return ControlReplies::ClimateOf(t).sensor;
}

bool VRSHoldSensor::CamLowPowerSet(bool on) {
    const LowPowerRule& rule = design_.lowPower;
    switch (rule.form) {
        case LowPowerForm::None:
            return true;
        case LowPowerForm::DriveStop: {
            VRSLock lock(programMutex);
            return FpgaDrvStop(on);
        }
        case LowPowerForm::Fpga:
            break;
    }
    return FpgaLowPower(on, rule.pauseOnEntry, rule.pauseOnExit);
}

bool VRSHoldSensor::FpgaLowPower(bool on, int pauseOnEntry, int pauseOnExit) {
    VRSLock lock(programMutex);
    if (on) {
        Pause(pauseOnEntry);
        // Entry and exit mirror each other: the drive stops before the sensor sleeps and resumes
        // only after it wakes. If the first request fails, the second is not sent.
        return FpgaDrvStop(true) && FpgaSenLowPower(true);
    }
    const bool ok = FpgaSenLowPower(false) && FpgaDrvStop(false);
    Pause(pauseOnExit);
    return ok;
}

void VRSHoldSensor::Shutdown() {
    if (isOpened) {
        StopExposure();
        CamStop();
    }
    // Outside the check, so the threads end for a camera that was never opened as well.
    StopThreads();
}
