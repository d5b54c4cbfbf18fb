// The register hold of a Sony sensor, held for the object's lifetime: the sensor
// takes every setting written meanwhile at once when the hold goes off, so a frame
// never starts with a multi-byte value half-written.
#pragma once

#include <cstdint>

class VRSUsb;

class VRSRegisterHold {
  public:
    VRSRegisterHold(VRSUsb& usb, uint16_t holdRegister);
    // Releases the hold even when a write inside it failed.
    ~VRSRegisterHold();
    VRSRegisterHold(const VRSRegisterHold&) = delete;
    VRSRegisterHold& operator=(const VRSRegisterHold&) = delete;

    // `value` over `bytes` consecutive registers, low byte first, in one request.
    bool Write(uint16_t reg, uint32_t value, unsigned bytes);

    // The same write, for a sensor value that needs no hold.
    static bool WriteValue(VRSUsb& usb, uint16_t reg, uint32_t value, unsigned bytes);

  private:
    VRSUsb& usb_;
    uint16_t holdRegister_;
};
