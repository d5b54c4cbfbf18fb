/*
 * Sets the hold register to 1 on construction and to 0 on destruction, with multi-byte writes in
 * between.
 */
#include "VRSRegisterHold.h"

#include "VRSUsb.h"

VRSRegisterHold::VRSRegisterHold(VRSUsb& usb, uint16_t holdRegister)
    : usb_(usb), holdRegister_(holdRegister) {
    usb_.Fx3ImgSenWrite(holdRegister_, uint16_t(1));
}

VRSRegisterHold::~VRSRegisterHold() {
    usb_.Fx3ImgSenWrite(holdRegister_, uint16_t(0));
}

bool VRSRegisterHold::Write(uint16_t reg, uint32_t value, unsigned bytes) {
    return WriteValue(usb_, reg, value, bytes);
}

bool VRSRegisterHold::WriteValue(VRSUsb& usb, uint16_t reg, uint32_t value, unsigned bytes) {
    uint8_t data[4] = {};
    // Any length outside 1 to 4 sends nothing. Value 0x12345 over 3 bytes goes out as 0x45, 0x23,
    // 0x01.
    if (bytes == 0 || bytes > sizeof data) return false;
    for (unsigned i = 0; i < bytes; ++i) data[i] = uint8_t(value >> (8 * i));
    return usb.Fx3ImgSenWrite(reg, data, uint16_t(bytes));
}
