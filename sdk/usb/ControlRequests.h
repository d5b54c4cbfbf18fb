// The vendor request codes the camera's controller answers, and the little-endian
// packing of their payloads: shared by the link's command, flash and FPGA files.
#pragma once

#include <cstdint>

namespace ControlRequests {

enum Request : uint8_t {
    kCamStream = 0xA0,
    kFwVersion = 0xA2,
    kSerial = 0xA3,
    kStatus = 0xA4,
    kSt4Set = 0xA6,
    kSt4Get = 0xA7,
    kTemperature = 0xA8,
    kTargetTemp = 0xA9,
    kCoolEnable = 0xAA,
    kSenWrite = 0xB0,
    kSenWriteBlock = 0xB1,
    kSenRead = 0xB2,
    kSenProtectedWrite = 0xB3,
    kFpgaWrite = 0xC0,
    kFpgaWriteBlock = 0xC1,
    kFpgaRead = 0xC2,
    kFlashProgram = 0xD0,
    kFlashRead = 0xD1,
    kFlashErase = 0xD2,
    kFlashStatus = 0xD3,
    kDevReset = 0xE0,
};

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace ControlRequests
