// One row of a sensor register program: a register and its value, or a pause.
#pragma once

#include <cstdint>
#include <span>

class VRSUsb;

struct VRSSensorRow {
    // A row with this register is no write but a pause of `value` milliseconds.
    static constexpr uint16_t kPause = 0xFFFF;

    uint16_t reg;
    uint16_t value;

    // Writes the rows in order with single register writes. Set-up programs are
    // sent whole: a failed row does not stop the rest, and the result says whether
    // every write went through.
    static bool WriteProgram(VRSUsb& usb, std::span<const VRSSensorRow> rows);
};
