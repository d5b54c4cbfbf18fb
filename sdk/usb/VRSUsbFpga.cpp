// The FPGA's register map: each operation one register (or a held block of them),
// with the two registers of independent bit fields kept in shadows.
#include "VRSUsb.h"

#include <algorithm>
#include <cstring>

#include "ControlReplies.h"
#include "ControlRequests.h"
#include "FpgaUnits.h"

namespace {

using ControlRequests::get16;
using ControlRequests::put16;
using ControlRequests::put32;

enum FpgaReg : uint16_t {
    kRegControl = 0,
    kRegHold = 1,
    kRegFormat = 2,
    kRegExpMode = 3,
    kRegOutMode = 4,
    kRegExpCtrl = 6,
    kRegReload = 7,
    kRegCrop = 8,
    kRegImgSize = 12,
    kRegSenDrv = 20,
    kRegWbMode = 25,
    kRegWb = 26,
    kRegExpTime = 32,
    kRegGpifPause = 36,
    kRegCool = 37,
    kRegWarm = 38,
    kRegFan = 39,
    kRegGpifBw = 40,
    kRegStatus = 42,
    kRegVersion = 43,
    kRegHdrGain = 50,
    kRegHdrLimH = 52,
    kRegHdrOffset = 54,
    kRegHdrMerge = 56,
};

}  // namespace

bool VRSUsb::FpgaHeldWrite(uint16_t reg, uint8_t* data, uint16_t len) {
    Fx3FpgaWrite(kRegHold, uint8_t(1));
    const bool ok = Fx3FpgaWrite(reg, data, len);
    Fx3FpgaWrite(kRegHold, uint8_t(0));
    return ok;
}

bool VRSUsb::FpgaHeldWrite16(uint16_t reg, uint16_t v) {
    uint8_t payload[2];
    put16(payload, v);
    return FpgaHeldWrite(reg, payload, sizeof payload);
}

bool VRSUsb::FpgaPowerGet(uint16_t reg, uint16_t* power) {
    uint8_t duty = 0;
    if (!Fx3FpgaRead(reg, &duty, 1)) return false;
    if (power) *power = FpgaUnits::PowerFromDuty(duty);
    return true;
}

bool VRSUsb::FpgaReset() {
    VRSLock shadows(shadowMutex);
    fpgaExpCtrlShadow = 0;
    fpgaOutModeShadow = 0;
    return Fx3FpgaWrite(kRegControl, uint8_t(1));
}

bool VRSUsb::FpgaSenReset(bool on) {
    return Fx3FpgaWrite(kRegControl, uint8_t(on ? 4 : 0));
}
bool VRSUsb::FpgaStart() {
    return Fx3FpgaWrite(kRegControl, uint8_t(0x10));
}
bool VRSUsb::FpgaStop() {
    return Fx3FpgaWrite(kRegControl, uint8_t(0));
}

bool VRSUsb::FpgaImgSizeSet(uint32_t width, uint32_t height, bool is16Bit, uint8_t formatCode, bool colourBin,
                            uint8_t fpgaBinMinus1, bool hdrMerge) {
    if (!Fx3FpgaWrite(kRegFormat, uint8_t(formatCode | (is16Bit ? 0x80 : 0)))) return false;
    {
        VRSLock shadows(shadowMutex);
        fpgaOutModeShadow = uint8_t((fpgaOutModeShadow & 0x10) | fpgaBinMinus1 | (colourBin ? 0x80 : 0));
        if (!Fx3FpgaWrite(kRegOutMode, fpgaOutModeShadow)) return false;
    }
    if (!Fx3FpgaWrite(kRegHdrMerge, uint8_t(hdrMerge ? 1 : 0))) return false;
    uint8_t payload[8];
    put16(payload, uint16_t(width));
    put16(payload + 2, uint16_t(height));
    put32(payload + 4, FpgaUnits::FrameWords(width, height, is16Bit, fpgaBinMinus1, hdrMerge));
    return FpgaHeldWrite(kRegImgSize, payload, sizeof payload);
}

bool VRSUsb::FpgaExpModeSet(bool fpgaTimed, bool sensorShutter) {
    const uint8_t mode = !fpgaTimed ? 0 : (sensorShutter ? 3 : 1);
    return Fx3FpgaWrite(kRegExpMode, mode);
}

bool VRSUsb::FpgaBinOutModeSet(bool sum) {
    VRSLock shadows(shadowMutex);
    fpgaOutModeShadow = uint8_t(sum ? (fpgaOutModeShadow | 0x10) : (fpgaOutModeShadow & ~0x10));
    return Fx3FpgaWrite(kRegOutMode, fpgaOutModeShadow);
}

bool VRSUsb::FpgaExpCtrlWrite(uint8_t value) {
    return Fx3FpgaWrite(kRegExpCtrl, value);
}

bool VRSUsb::FpgaExpCtrlStart(bool on) {
    VRSLock shadows(shadowMutex);
    fpgaExpCtrlShadow = on ? 1 : 0;
    return FpgaExpCtrlWrite(fpgaExpCtrlShadow);
}

bool VRSUsb::FpgaDrvStop(bool on) {
    VRSLock shadows(shadowMutex);
    fpgaExpCtrlShadow = uint8_t(on ? (fpgaExpCtrlShadow | 0x02) : (fpgaExpCtrlShadow & ~0x02));
    return FpgaExpCtrlWrite(fpgaExpCtrlShadow);
}

bool VRSUsb::FpgaSenLowPower(bool on) {
    VRSLock shadows(shadowMutex);
    fpgaExpCtrlShadow = uint8_t(on ? (fpgaExpCtrlShadow | 0x04) : (fpgaExpCtrlShadow & ~0x04));
    return FpgaExpCtrlWrite(fpgaExpCtrlShadow);
}

// The reconnect bit is a pulse: sent, never kept in the shadow.
bool VRSUsb::FpgaSenReCon() {
    VRSLock shadows(shadowMutex);
    return FpgaExpCtrlWrite(uint8_t(fpgaExpCtrlShadow | 0x08));
}

bool VRSUsb::FpgaloadStart() {
    return Fx3FpgaWrite(kRegReload, uint8_t(1));
}

bool VRSUsb::FpgaloadGetSta() {
    uint8_t sta = 0;
    if (!Fx3FpgaRead(kRegReload, &sta, 1)) return false;
    return (sta & 0x10) != 0;
}

bool VRSUsb::FpgaImgCropSet(uint16_t x, uint16_t y) {
    uint8_t payload[4];
    put16(payload, x);
    put16(payload + 2, y);
    return FpgaHeldWrite(kRegCrop, payload, sizeof payload);
}

bool VRSUsb::FpgaSenDrvSet(uint32_t linePeriod, uint32_t frameLines) {
    if (linePeriod > 0xFFFF || frameLines > 0xFFFFFF) return false;
    uint8_t payload[5] = {uint8_t(linePeriod), uint8_t(linePeriod >> 8), uint8_t(frameLines),
                          uint8_t(frameLines >> 8), uint8_t(frameLines >> 16)};
    return FpgaHeldWrite(kRegSenDrv, payload, sizeof payload);
}

bool VRSUsb::FpgaWBModeSet(bool enable, bool autoWB, uint8_t extra) {
    const uint8_t mode = uint8_t((enable ? 1 : 0) | (autoWB ? 2 : 0) | (extra ? 0x10 : 0));
    return Fx3FpgaWrite(kRegWbMode, mode);
}

bool VRSUsb::FpgaWBSet(int16_t r, int16_t g, int16_t b) {
    uint8_t payload[6];
    put16(payload, FpgaUnits::WbToRaw(r));
    put16(payload + 2, FpgaUnits::WbToRaw(g));
    put16(payload + 4, FpgaUnits::WbToRaw(b));
    return FpgaHeldWrite(kRegWb, payload, sizeof payload);
}

bool VRSUsb::FpgaWBGet(int16_t* r, int16_t* g, int16_t* b) {
    uint8_t raw[6] = {};
    if (!Fx3FpgaRead(kRegWb, raw, sizeof raw)) return false;
    if (r) *r = FpgaUnits::WbFromRaw(get16(raw));
    if (g) *g = FpgaUnits::WbFromRaw(get16(raw + 2));
    if (b) *b = FpgaUnits::WbFromRaw(get16(raw + 4));
    return true;
}

bool VRSUsb::FpgaExpTimeSet(uint64_t us) {
    uint8_t payload[4];
    put32(payload, FpgaUnits::ExposureTicks(us));
    return FpgaHeldWrite(kRegExpTime, payload, sizeof payload);
}

bool VRSUsb::FpgaGpifPause(bool on) {
    return Fx3FpgaWrite(kRegGpifPause, uint8_t(on ? 1 : 0));
}

bool VRSUsb::FpgaCoolSet(uint16_t power) {
    return Fx3FpgaWrite(kRegCool, FpgaUnits::PowerToDuty(power));
}

bool VRSUsb::FpgaCoolGet(uint16_t* power) {
    return FpgaPowerGet(kRegCool, power);
}

bool VRSUsb::FpgaWarmSet(uint16_t power) {
    return Fx3FpgaWrite(kRegWarm, FpgaUnits::PowerToDuty(power));
}

bool VRSUsb::FpgaWarmGet(uint16_t* power) {
    return FpgaPowerGet(kRegWarm, power);
}

bool VRSUsb::FpgaFanSet(uint8_t pct) {
    return Fx3FpgaWrite(kRegFan, FpgaUnits::FanToDuty(pct));
}

bool VRSUsb::FpgaFanGet(uint8_t* pct) {
    uint8_t duty = 0;
    if (!Fx3FpgaRead(kRegFan, &duty, 1)) return false;
    if (pct) *pct = FpgaUnits::FanFromDuty(duty);
    return true;
}

bool VRSUsb::FpgaGpifBwSet(uint16_t v) {
    return FpgaHeldWrite16(kRegGpifBw, std::max<uint16_t>(v, 7));
}

bool VRSUsb::FpgaStaGet(uint8_t* sta) {
    uint8_t v = 0;
    const bool ok = Fx3FpgaRead(kRegStatus, &v, 1);
    if (sta) *sta = ok ? v : 0;
    return ok;
}

bool VRSUsb::FpgaFwVerGet(uint8_t* subVersion, uint32_t* build, uint8_t* version) {
    uint8_t raw[ControlReplies::kFpgaVersionBytes] = {};
    const bool ok = Fx3FpgaRead(kRegVersion, raw, sizeof raw);
    if (!ok) std::memset(raw, 0, sizeof raw);
    const ControlReplies::FpgaVersion v = ControlReplies::FpgaVersionOf(raw);
    if (version) *version = v.version;
    if (subVersion) *subVersion = v.subVersion;
    if (build) *build = v.build;
    return ok;
}

bool VRSUsb::FpgaHdrGianSet(uint16_t v) {
    return FpgaHeldWrite16(kRegHdrGain, v);
}

bool VRSUsb::FpgaHdrLimHSet(uint16_t v) {
    return FpgaHeldWrite16(kRegHdrLimH, v);
}

bool VRSUsb::FpgaHdrOffSetSet(uint16_t v) {
    return FpgaHeldWrite16(kRegHdrOffset, v);
}
