#include "VRSImx455.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "ControlReplies.h"
#include "PrintLog.h"
#include "VRSImx455Data.h"
#include "VRSSensorProfile.h"

namespace {

constexpr VRSSensorProfile kImx455{"IMX455", 9576, 6388, 3.76f, 16, 1.0924f, 550, 125,
                                   8,        550,  2000, 20,    20, 1200,    25};

// Sensor registers by role.
constexpr uint16_t kRegStandby = 0x0000;  // 4 operating, 5 standby
constexpr uint16_t kRegReadoutMode = 0x0001;
constexpr uint16_t kRegPllStart = 0x0005;
constexpr uint16_t kRegVStart = 0x0006;
constexpr uint16_t kRegVSize = 0x0008;
constexpr uint16_t kRegShutter = 0x0016;
constexpr uint16_t kRegLineMode = 0x0028;
constexpr uint16_t kRegGainMode = 0x002D;
constexpr uint16_t kRegAnalogGain = 0x002E;  // two 16-bit copies
constexpr uint16_t kRegBlackLevel = 0x0040;  // two 16-bit copies
constexpr uint16_t kRegColumnMode = 0x00A5;
constexpr uint16_t kRegHStart = 0x00A6;
constexpr uint16_t kRegAdcMode = 0x0187;
constexpr uint16_t kRegHSize = 0x018C;
constexpr uint16_t kRegPower = 0x019E;  // 1 operating, 5 low power
constexpr uint16_t kRegPowerDown = 0x01A7;
constexpr uint16_t kRegGainTune = 0x03A4;   // three registers
constexpr uint16_t kRegGainRange = 0x067F;  // protected

constexpr uint16_t kStandbyOperating = 4, kStandbyOff = 5;
constexpr uint16_t kPowerOperating = 1, kPowerLow = 5;

constexpr uint8_t kStatusLinkUp = 0x02;

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

VRSImx455::VRSImx455(int index, uint16_t pid) {
    productID = pid;
    deviceIndex = index;
    CamAttributesInit();
}

VRSImx455::~VRSImx455() {
    if (isOpened) {
        // The frame thread must not start the sensor again behind the power-down.
        StopExposure();
        CamStop();
        Fx3ImgSenWrite(kRegPowerDown, uint16_t(0x01));
        Fx3ImgSenWrite(kRegPowerDown, uint16_t(0x11));
        Fx3ImgSenWrite(kRegPowerDown, uint16_t(0x10));
    }
    StopThreads();
}

void VRSImx455::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx455.Apply(*this, productID == 0x4554);
    VRSSensorProfile::SetCooled(*this, fanPowerDefault);
    hasFrameMemory = 1;
    hasBinOutMode = 1;
    VRSSensorProfile::SetHardwareBin(*this, {2, 3});
    VRSSensorProfile::SetSensorModes(*this, {0, 1});
    CopyListedPath();
    ReadDeviceIdentity(true);
}

bool VRSImx455::CamInit() {
    if (!isOpened) return false;
    Pause(100);
    FpgaSenReset(true);
    Pause(1);
    FpgaSenReset(false);
    Pause(1);
    Fx3ImgSenWrite(kRegPower, kPowerOperating);
    Fx3ImgSenWrite(kRegStandby, kStandbyOperating);
    VRSSensorRow::WriteProgram(*this, imx455::kInitProgram);
    Fx3ImgSenWrite(kRegPllStart, uint16_t(1));
    Pause(5);
    CamStop();
    FpgaReset();
    Pause(1);
    FpgaWBModeSet(isColor, false, 0);
    needRestart = false;
    return true;
}

bool VRSImx455::CamStop() {
    bool ok = FpgaStop() && Fx3ImgSenWrite(kRegPower, kPowerLow);
    if (ok) {
        Pause(1);
        ok = Fx3ImgSenWrite(kRegStandby, kStandbyOff) && Fx3CamStop();
    }
    needRestart = !ok;
    return ok;
}

bool VRSImx455::CamStart() {
    if (needRestart) {
        if (!CamStop()) return false;
        Pause(20);
    }
    bool ok = Fx3CamStart() && Fx3ImgSenWrite(kRegStandby, kStandbyOperating);
    if (ok) {
        Pause(1);
        ok = Fx3ImgSenWrite(kRegPower, kPowerOperating);
    }
    if (ok) {
        Pause(30);
        ok = FpgaStart();
    }
    needRestart = !ok;
    return ok;
}

bool VRSImx455::CamGainSet(unsigned g) {
    const unsigned hcg = unsigned(gainHCG);
    unsigned analog;  // the part of the gain left to the analog stage
    uint16_t mode, range;
    if (g < 5) {
        mode = 0, range = 0x22, analog = g + 30;
    } else if (g < 30) {
        mode = 0, range = 0x11, analog = g - 5;
    } else if (g < hcg) {
        analog = g - 30;
        range = 0, mode = analog < 60 ? 0 : 4;
    } else {
        analog = g - hcg;
        range = 0, mode = analog < 60 ? 1 : 5;
    }
    // Every write is sent, whatever an earlier one did; a write the camera refused
    // fails the call, so the gain reported is never one the sensor did not take.
    bool ok = true;
    if (g < 30) {
        ok &= Fx3ImgSenWrite(kRegGainMode, mode);
        ok &= Fx3ImgSenCrypWrite(kRegGainRange, range);
    } else {
        ok &= Fx3ImgSenCrypWrite(kRegGainRange, range);
        ok &= Fx3ImgSenWrite(kRegGainMode, mode);
    }

    const bool high = g >= 30 && analog >= 180;
    ok &= Fx3ImgSenWrite(kRegGainTune, uint16_t(high ? 0x23 : 0x11));
    ok &= Fx3ImgSenWrite(kRegGainTune + 1, uint16_t(high ? 0x2D : 0x11));
    ok &= Fx3ImgSenWrite(kRegGainTune + 2, uint16_t(high ? 0x2D : 0x11));

    const float code = 4095.0f * (1.0f - std::pow(10.0f, -float(analog) / 200.0f));
    const uint16_t c = uint16_t(std::min(4095.0f, std::trunc(code)));
    uint16_t copies[2] = {c, c};
    ok &= Fx3ImgSenWrite(kRegAnalogGain, copies, 2);
    return ok;
}

bool VRSImx455::CamOffSet(unsigned o) {
    const uint16_t v = uint16_t(8 * o);
    uint16_t copies[2] = {v, v};
    return Fx3ImgSenWrite(kRegBlackLevel, copies, 2);
}

bool VRSImx455::CamLowPowerSet(bool on) {
    if (on) {
        const bool asleep = Fx3ImgSenWrite(kRegPower, kPowerLow);
        Pause(1);
        if (!asleep || !FpgaDrvStop(true)) return false;
        Pause(1);
        return FpgaSenLowPower(true);
    }
    const bool released = FpgaSenLowPower(false);
    Pause(5);
    if (!released) return false;
    const bool awake = Fx3ImgSenWrite(kRegPower, kPowerOperating);
    Pause(10);
    if (!awake) return false;
    const bool driven = FpgaDrvStop(false);
    Pause(10);
    return driven && FpgaSenReCon();
}

bool VRSImx455::CamLongExpFinishOpt() {
    bool ok = true;
    for (int attempt = 0; attempt < 50; ++attempt) {
        uint8_t status = 0;
        ok = FpgaStaGet(&status);
        if (!ok || (status & kStatusLinkUp)) break;
        // The link may not come back by itself after low power: pulse a reconnect now and then.
        if (attempt % 10 == 0 && attempt > 0) FpgaSenReCon();
        Pause(20);
    }
    return ok;
}

bool VRSImx455::CamStartPosSet() {
    const uint32_t b = bin, hb = hardBin;
    const uint32_t sx = uint32_t(std::max(0, int32_t(startX)));
    const uint32_t sy = uint32_t(std::max(0, int32_t(startY)));
    hwStartY = sy;
    sensorStartY = b * sy;
    uint16_t vStart = uint16_t(b * sy + (hb == 3 ? 27 : 25));
    Fx3ImgSenWrite(kRegVStart, &vStart, 1);
    if (hb == 3) {
        // Bin 3 has no horizontal sensor window: the FPGA crops.
        sensorStartX = b * sx;
        hwStartX = sx;
        FpgaImgCropSet(uint16_t(sx + 8), 10);
        return true;
    }
    // The sensor window starts on 16-pixel steps (48 at bin 3).
    const uint32_t step = b == 3 ? 48 : 16;
    const uint32_t x = step * (b * sx / step);
    sensorStartX = x;
    hwStartX = x / b;
    uint16_t hStart = uint16_t(x / 16);
    Fx3ImgSenWrite(kRegHStart, &hStart, 1);
    if (hb == 2)
        FpgaImgCropSet(12, 14);
    else
        FpgaImgCropSet(24, 34);
    return true;
}

bool VRSImx455::CamResolutionSet() {
    const uint32_t s = softBin, hb = hardBin;
    const bool wide = is16Bit;
    uint16_t vSize = uint16_t(s * imgHeight + (hb == 2 || hb == 3 ? 2 : 0));
    uint16_t hSize = uint16_t(s * imgWidth + (hb == 2 ? 12 : 24));
    Fx3ImgSenWrite(kRegVSize, &vSize, 1);
    Fx3ImgSenWrite(kRegHSize, &hSize, 1);

    uint16_t readout, line, column, adc;
    const uint16_t* mode = imx455::kModeBin12;
    const uint16_t* adcValues = imx455::kAdc12Bit;
    uint8_t formatCode = 1;
    if (hb == 2) {
        readout = 0x86, line = 4, column = 1, adc = 4;
    } else if (hb == 3) {
        readout = 0x89, line = 4, column = 0, adc = 0;
        mode = imx455::kModeBin3;
    } else {
        readout = uint16_t((wide ? 0 : 0x80) + (sensorModeId != 0 ? 1 : 0));
        line = 10, column = 1, adc = 4;
        if (wide) {
            adcValues = imx455::kAdc16Bit;
            formatCode = 3;
        }
    }
    Fx3ImgSenWrite(kRegReadoutMode, readout);
    Fx3ImgSenWrite(kRegLineMode, line);
    Fx3ImgSenWrite(kRegColumnMode, column);
    Fx3ImgSenWrite(kRegAdcMode, adc);
    for (size_t i = 0; i < imx455::kModeRegisters; ++i)
        Fx3ImgSenWrite(uint16_t(imx455::kModeFirst + i), mode[i]);
    for (size_t i = 0; i < imx455::kAdcRows; ++i) Fx3ImgSenWrite(imx455::kAdcRegisters[i], adcValues[i]);

    FpgaImgSizeSet(s * imgWidth, s * imgHeight, wide, formatCode, isColor && !monoBin,
                   uint8_t(hasFpgaBin ? s - 1 : 0), false);
    return true;
}

VRSImx455::Timing VRSImx455::ComputeTiming() const {
    Timing t{};
    const uint32_t s = softBin, hb = hardBin;
    const bool wide = is16Bit;
    const bool longExp = isLongExposure;
    const uint32_t ws = imgWidth * s, hs = imgHeight * s;
    const uint32_t tw = hasFpgaBin ? uint32_t(imgWidth) : ws;
    const uint32_t th = hasFpgaBin ? uint32_t(imgHeight) : hs;
    const float lineBytes = float((wide ? 2 : 1) * tw);
    const uint32_t v0 = hs + (hb == 2 ? 34 : hb == 3 ? 30 : 52);
    t.baseFrameLines = v0;

    const float budget = isUSB3 ? usb3Bandwidth : usb2Bandwidth;
    float rate = isUsbBwLimitSupported ? budget * float(usbBwLimit) / 100.0f : budget;
    rate = std::max(rate, 12000.0f);
    t.gpifPace = uint16_t(int32_t((gpifBandwidth / rate - 1.0f) * 256.0f));

    float transfer = lineBytes * float(th) * 1000.0f / rate;
    if (hasFrameMemory) transfer *= 0.95f;
    const float exp = float(exposure);
    float period = std::max({exp, transfer, 0.0f});
    if (isFrameRateLimitSupported && frameRateLimit > 0)
        period = std::max({1000000.0f / float(frameRateLimit), transfer, exp});

    float lt;
    if (hasFrameMemory) {
        lt = lineBytes * 1000.0f / frameMemoryRate;
    } else {
        lt = std::min(3.0f * lineBytes * 1000.0f / budget, period / float(v0));
        lt = std::max(lt, lineBytes * 1000.0f / rate);
    }
    if (hb == 1 && wide)
        lt = std::max(lt, float(ws) * 1000.0f / 921600.0f + 5.0f);
    else
        lt = std::max(lt, float(ws) * 1000.0f / 1228800.0f + 4.55f);
    lt = std::max(lt, float(ws) / sensorPixelRate);
    float floorTime;
    if (hb == 2 || hb == 3)
        floorTime = 8.15f;
    else if (sensorModeId == 0)
        floorTime = wide ? 45.8f : 8.35f;
    else
        floorTime = wide ? 78.0f : 16.5f;
    lt = std::max(lt, floorTime);
    if (!longExp) {
        // The shutter register counts at most 32767 lines of frame beyond the exposure.
        const float slack = period < exp ? 10000.0f : period - exp + 10000.0f;
        if (lt * 32767.0f < slack) lt = slack / 32767.0f;
    }
    if (float(maxFrameLines) * lt + 100000.0f < float(longExposureThreshold))
        lt = (float(longExposureThreshold) + 100000.0f) / float(maxFrameLines);
    t.lineTime = lt;

    const int64_t scaled = int64_t(lt / lineClockUnit * 1000.0f);
    uint32_t h = uint32_t(scaled / 1000) + (scaled % 1000 != 0 ? 1 : 0);
    h = std::min(h, maxLinePeriod);
    const float l = lineClockUnit * float(h);
    t.linePeriods = h;
    t.actualLineTime = l;
    PrintLog("IMX455", "LineTime %f \n ", double(l));

    int64_t v = v0, shutter = 1;
    if (!longExp) {
        if (float(v0) < period / l) v = int64_t(period / l);
        const int64_t tenths = int64_t(exp / l * 10.0f);
        int64_t n = tenths / 10 + (tenths % 10 >= 5 ? 1 : 0);
        if (n == 0) n = 1;
        shutter = v - n;
        if (shutter < 1) {
            // Lengthen the frame rather than cut the exposure short.
            v = n + 1;
            shutter = 1;
        }
        shutter = std::min<int64_t>(shutter, 0x7FFF);
    }
    v = std::min<int64_t>(v, int64_t(maxFrameLines) - 1);
    t.frameLines = uint32_t(v);
    t.shutterLines = uint32_t(shutter);

    int64_t sv;
    if (hb == 1 && sensorModeId == 0)
        sv = std::min<int64_t>(std::max<int64_t>(shutter / 2, 2), v / 2 - 2);
    else if (hb == 2 || hb == 3)
        sv = std::min<int64_t>(std::max<int64_t>(shutter / 2, 3), v / 2 - 3);
    else
        sv = std::min<int64_t>(shutter == 1 ? 2 : shutter, v - 2);
    t.shutterValue = uint16_t(sv);

    t.frameReadoutTime = uint32_t(float(v) * l);
    t.framePeriod = std::max(longExp ? transfer : period, float(t.frameReadoutTime));
    const float frameBytes = float(uint64_t(wide ? 2 : 1) * tw * th);
    t.frameTransferPace = std::min(rate, std::trunc(frameBytes * 1000.0f / (l * float(v0))));
    return t;
}

bool VRSImx455::CamExpTimeSet() {
    const Timing t = ComputeTiming();
    frameReadoutTime = t.frameReadoutTime;
    framePeriod = t.framePeriod;
    frameTransferPace = t.frameTransferPace;

    uint16_t shutter = t.shutterValue;
    Fx3ImgSenWrite(kRegShutter, &shutter, 1);
    FpgaGpifBwSet(t.gpifPace);
    FpgaSenDrvSet(t.linePeriods, t.frameLines);
    FpgaExpModeSet(isLongExposure, false);
    FpgaExpTimeSet(exposure);
    return true;
}

float VRSImx455::CamTemperatureGet() {
    int16_t t[4] = {};
    if (!Fx3TempGet(t, sizeof t)) {
        humidity = -1.0f;
        humidityTemp = -300.0f;
        return -300.0f;
    }
    const ControlReplies::Climate climate = ControlReplies::ClimateOf(t);
    humidity = climate.humidity;
    humidityTemp = climate.humidityTemp;
    return climate.sensor;
}
