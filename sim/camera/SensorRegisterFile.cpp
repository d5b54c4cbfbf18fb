/*
 * Keeps the register cells and the queue of writes made during a hold; block writes pass through
 * write() byte by byte, so they obey the hold as single writes do.
 */
#include "SensorRegisterFile.h"

namespace vrs::sim {

SensorRegisterFile::SensorRegisterFile() : cells_(kSize, 0) {}

void SensorRegisterFile::write(uint16_t reg, uint16_t value) {
    if (holdRegister_ && reg == *holdRegister_) {
        // held() looks at the hold cell itself, so it has to be asked before the new value goes
        // in.
        const bool release = held() && value == 0;
        cells_[reg] = value;
        if (release) {
            // Replaying in order lets the last of several writes to one register win.
            for (const auto& [r, v] : staged_) cells_[r] = v;
            staged_.clear();
        }
        return;
    }
    store(reg, value);
}

void SensorRegisterFile::store(uint16_t reg, uint16_t value) {
    if (held())
        staged_.emplace_back(reg, value);
    else
        cells_[reg] = value;
}

bool SensorRegisterFile::writeBytes(uint16_t reg, std::span<const uint8_t> data) {
    if (!inRange(reg, data.size())) return false;
    if (holdRegister_ && data.size() > 1 && !held()) ++writesOutsideHold_;
    for (size_t i = 0; i < data.size(); ++i) write(uint16_t(reg + i), data[i]);
    return true;
}

std::optional<std::vector<uint8_t>> SensorRegisterFile::readBytes(uint16_t reg, size_t length) const {
    if (!inRange(reg, length)) return std::nullopt;
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(cells_[reg + i]);
    return out;
}

}  // namespace vrs::sim
