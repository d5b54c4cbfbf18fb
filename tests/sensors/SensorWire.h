// Reads a virtual camera's wire log as short tokens ("sen 019E=5", "fpga 0=10",
// "stream=1"), so that tests can state request sequences as they would be read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "VirtualCamera.h"

namespace vrs::test {

// Turns recorded USB control requests into short strings and reads register values back as
// integers, so that tests can compare both with plain literals. token() picks a format by request
// code and leaves data blocks to hexBytes(). tokens() applies it to the camera's log in order, and
// tokensWithoutHold() filters that result. sensor16() and fpgaLE() look at the register contents
// instead of the log.
inline std::string hexBytes(const std::vector<uint8_t>& data) {
    std::string s = "[";
    // Room for a space, two hex digits and the terminating zero.
    char b[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", data[i]);
        s += b;
    }
    return s + "]";
}

// Values print in hex but FPGA register numbers in decimal: writing 16 to register 10 gives "fpga
// 10=10". Text beyond 63 characters is cut by snprintf.
inline std::string token(const sim::ControlRecord& r) {
    const auto& s = r.setup;
    char t[64];
    switch (s.bRequest) {
        case 0xA0:
            std::snprintf(t, sizeof t, "stream=%u", s.wValue);
            break;
        case 0xA8:
            std::snprintf(t, sizeof t, "temp?");
            break;
        case 0xB0:
            std::snprintf(t, sizeof t, "sen %04X=%X", s.wIndex, s.wValue);
            break;
        case 0xB1:
            std::snprintf(t, sizeof t, "sen %04X=%s", s.wIndex, hexBytes(r.data).c_str());
            break;
        case 0xB3:
            // The sum is computed as int; the cast wraps it to 16 bits, so four digits suffice.
            std::snprintf(t, sizeof t, "prot %04X=%X",
                          uint16_t(s.wIndex + sim::VirtualCamera::kSensorRegisterOffset), s.wValue);
            break;
        case 0xC0:
            std::snprintf(t, sizeof t, "fpga %u=%X", s.wIndex, s.wValue);
            break;
        case 0xC1:
            std::snprintf(t, sizeof t, "fpga %u=%s", s.wIndex, hexBytes(r.data).c_str());
            break;
        case 0xC2:
            std::snprintf(t, sizeof t, "fpga? %u", s.wIndex);
            break;
        default:
            std::snprintf(t, sizeof t, "req %02X", s.bRequest);
            break;
    }
    std::string out = t;
    // An unacknowledged request never equals its plain token, so a comparison with the expected
    // text also checks the acknowledgement.
    if (r.status != sim::ControlReply::Status::Ack) out += " !";
    return out;
}

inline std::vector<std::string> tokens(const sim::VirtualCamera& camera) {
    std::vector<std::string> out;
    for (const auto& r : camera.traffic()) out.push_back(token(r));
    return out;
}

// Tokens without the FPGA update-hold writes around multi-byte FPGA registers.
inline std::vector<std::string> tokensWithoutHold(const sim::VirtualCamera& camera) {
    std::vector<std::string> out;
    // An unacknowledged hold write ends in " !" and therefore stays in the list.
    for (const auto& t : tokens(camera))
        if (t != "fpga 1=1" && t != "fpga 1=0") out.push_back(t);
    return out;
}

// A sensor value written byte-wise, low byte first, at reg, reg+1.
inline uint16_t sensor16(const sim::VirtualCamera& camera, uint16_t reg) {
    return uint16_t(camera.sensorRegister(reg) | camera.sensorRegister(uint16_t(reg + 1)) << 8);
}

// Bytes 15 00 (hex) read as 21. Ask for at most 4 bytes, as a shift by 32 is undefined for
// uint32_t.
inline uint32_t fpgaLE(const sim::VirtualCamera& camera, uint16_t reg, size_t bytes) {
    const auto v = camera.fpgaRegisters(reg, bytes);
    uint32_t out = 0;
    for (size_t i = 0; i < v.size(); ++i) out |= uint32_t(v[i]) << (8 * i);
    return out;
}

}  // namespace vrs::test
