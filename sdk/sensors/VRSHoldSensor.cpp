#include "VRSHoldSensor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ControlReplies.h"
#include "VRSLog.h"

VRSHoldSensor::VRSHoldSensor(int index, uint16_t pid, std::optional<uint16_t> holdRegister,
                             const Streaming& streaming)
    : holdRegister_(holdRegister), streaming_(streaming) {
    productID = pid;
    deviceIndex = index;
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

bool VRSHoldSensor::InitSensor(std::span<const VRSSensorRow> program, const Init& init,
                               const std::function<void()>& afterProgram) {
    if (!isOpened) return false;
    VRSLock lock(programMutex);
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
    VRSSensorRow::WriteProgram(*this, program);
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
    VRSLock lock(programMutex);
    const bool ok =
        FpgaStop() && WriteRows(streaming_.stop) && Fx3CamStop() && WriteRows(streaming_.afterStop);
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
    bool ok = WriteRows(streaming_.beforeStart) && Fx3CamStart() && WriteRows(streaming_.start);
    if (ok) {
        Pause(streaming_.pauseBeforeFpga);
        ok = FpgaStart();
    }
    needRestart = !ok;
    if (!ok) VRS_LOG(Warning, Sensor, "%s did not start; the next start stops it first", sensorName);
    return ok;
}

bool VRSHoldSensor::SetStartHeld(const StartRule& rule, std::optional<std::array<uint32_t, 2>> window) {
    VRSLock lock(programMutex);
    const uint32_t b = bin, hb = hardBin == 2 ? 2 : 1;
    const size_t k = std::clamp<uint32_t>(b, 1, 4) - 1;
    auto place = [&](uint32_t start, uint32_t step, size_t axis, uint32_t size) {
        if (window && start + (*window)[axis] > size)
            start = size > (*window)[axis] ? size - (*window)[axis] : 0;
        return start / step * step;
    };
    const uint32_t x = place(b * uint32_t(std::max(0, int32_t(startX))), rule.stepX[k], 0, maxWidth);
    const uint32_t y = place(b * uint32_t(std::max(0, int32_t(startY))), rule.stepY[k], 1, maxHeight);
    {
        auto hold = Hold();
        hold.Write(rule.regX, rule.inSensorBin ? x / hb : x, 2);
        hold.Write(rule.regY, rule.inSensorBin ? y / hb : y, 2);
    }
    sensorStartX = x;
    sensorStartY = y;
    hwStartX = x / b;
    hwStartY = y / b;
    return true;
}

float VRSHoldSensor::CamTemperatureGet() {
    int16_t t[4] = {};
    if (!Fx3TempGet(t, sizeof t)) return -300.0f;
    return ControlReplies::ClimateOf(t).sensor;
}

bool VRSHoldSensor::FpgaLowPower(bool on, int pauseOnEntry, int pauseOnExit) {
    VRSLock lock(programMutex);
    if (on) {
        Pause(pauseOnEntry);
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
    StopThreads();
}
