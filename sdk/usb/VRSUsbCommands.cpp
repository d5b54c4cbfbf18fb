// The requests the camera's controller serves itself: streaming, identity, guiding,
// cooling, image sensor registers, and raw access to the FPGA's registers.
#include "VRSUsb.h"

#include <vector>

#include "ControlReplies.h"
#include "ControlRequests.h"

namespace {

using enum ControlRequests::Request;
using ControlRequests::get16;
using ControlRequests::put16;

// The firmware accepts protected sensor writes only with the register address
// moved down by this offset; it is fixed in the camera firmware.
constexpr uint16_t kSensorRegisterOffset = 0x3A5C;

}  // namespace

bool VRSUsb::Fx3CamStart() {
    return UsbCmd(kCamStream, 1, 0, false, nullptr, 0);
}
bool VRSUsb::Fx3CamStop() {
    return UsbCmd(kCamStream, 0, 0, false, nullptr, 0);
}

bool VRSUsb::Fx3FwVerGet(uint8_t* ver) {
    uint8_t v = 0;
    if (!UsbCmd(kFwVersion, 0, 0, true, &v, 1)) return false;
    if (ver) *ver = v;
    return true;
}

bool VRSUsb::Fx3SnGet(char* sn) {
    if (!sn) return false;
    return UsbCmd(kSerial, 0, 0, true, reinterpret_cast<uint8_t*>(sn), ControlReplies::kSerialBytes);
}

bool VRSUsb::Fx3StaGet(uint8_t* sta) {
    if (!sta) return false;
    return UsbCmd(kStatus, 0, 0, true, sta, ControlReplies::kStatusBytes);
}

bool VRSUsb::Fx3St4Set(uint8_t dir, bool on) {
    if (dir > 4) return false;
    return UsbCmd(kSt4Set, on ? 1 : 0, dir, false, nullptr, 0);
}

bool VRSUsb::Fx3St4Get(uint8_t* mask) {
    if (!mask) return false;
    return UsbCmd(kSt4Get, 0, 0, true, mask, 1);
}

bool VRSUsb::Fx3TempGet(int16_t* t, uint16_t len) {
    if (!t) return false;
    std::vector<uint8_t> raw(len);
    if (!UsbCmd(kTemperature, 0, 0, true, raw.data(), len)) return false;
    ControlReplies::Temperatures(raw.data(), len, t);
    return true;
}

bool VRSUsb::Fx3TargetTempSet(int16_t t) {
    return UsbCmd(kTargetTemp, uint16_t(t), 0, false, nullptr, 0);
}
bool VRSUsb::Fx3CoolEnable(bool on) {
    return UsbCmd(kCoolEnable, on ? 1 : 0, 0, false, nullptr, 0);
}
bool VRSUsb::Fx3DevRst() {
    return UsbCmd(kDevReset, 0, 0, false, nullptr, 0);
}

// ---- image sensor registers ----

bool VRSUsb::Fx3ImgSenWrite(uint16_t reg, uint16_t val) {
    return UsbCmd(kSenWrite, val, reg, false, nullptr, 0);
}

bool VRSUsb::Fx3ImgSenWrite(uint16_t reg, uint8_t* data, uint16_t len) {
    return UsbCmd(kSenWriteBlock, 0, reg, false, data, len);
}

bool VRSUsb::Fx3ImgSenWrite(uint16_t reg, uint16_t* data, uint16_t n) {
    if (!data && n) return false;
    std::vector<uint8_t> raw(size_t(n) * 2);
    for (uint16_t i = 0; i < n; ++i) put16(&raw[size_t(i) * 2], data[i]);
    return UsbCmd(kSenWriteBlock, 0, reg, false, raw.data(), long(raw.size()));
}

bool VRSUsb::Fx3ImgSenRead(uint16_t reg, uint8_t* data, uint16_t len) {
    return UsbCmd(kSenRead, 0, reg, true, data, len);
}

bool VRSUsb::Fx3ImgSenRead(uint16_t reg, uint16_t* data, uint16_t n) {
    if (!data && n) return false;
    std::vector<uint8_t> raw(size_t(n) * 2);
    if (!UsbCmd(kSenRead, 0, reg, true, raw.data(), long(raw.size()))) return false;
    for (uint16_t i = 0; i < n; ++i) data[i] = get16(&raw[size_t(i) * 2]);
    return true;
}

bool VRSUsb::Fx3ImgSenCrypWrite(uint16_t reg, uint16_t val) {
    return UsbCmd(kSenProtectedWrite, val, uint16_t(reg - kSensorRegisterOffset), false, nullptr, 0);
}

// ---- FPGA register access ----

bool VRSUsb::Fx3FpgaWrite(uint16_t reg, uint8_t val) {
    return UsbCmd(kFpgaWrite, val, reg, false, nullptr, 0);
}

bool VRSUsb::Fx3FpgaWrite(uint16_t reg, uint8_t* data, uint16_t len) {
    return UsbCmd(kFpgaWriteBlock, 0, reg, false, data, len);
}

bool VRSUsb::Fx3FpgaRead(uint16_t reg, uint8_t* data, uint16_t len) {
    return UsbCmd(kFpgaRead, 0, reg, true, data, len);
}
