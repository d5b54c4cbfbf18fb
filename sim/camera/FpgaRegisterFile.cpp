/*
 * Keeps the registers as a plain byte array and puts the special behaviour in the paths that lead
 * to it. Single-byte writes can trigger control actions, release the hold or count a reload;
 * multi-byte writes go to the array or, during a hold, into a queue. Both paths end in store,
 * which guards the read-only range, and reads pass through readByte.
 */
#include "FpgaRegisterFile.h"

namespace vrs::sim {

namespace {

bool readOnly(uint16_t reg) {
    return reg >= FpgaRegisterFile::kStatus &&
           reg < FpgaRegisterFile::kVersion + FpgaRegisterFile::kVersionSize;
}

}  // namespace

FpgaRegisterFile::FpgaRegisterFile(uint8_t version) : version_(version) {
    powerOn();
}

// Also clears the hold register, so staged writes are discarded here, not applied. The counters
// and frameHeld_ survive a reset.
void FpgaRegisterFile::powerOn() {
    regs_.fill(0);
    regs_[kStatus] = kStatusLinkUp;
    regs_[kVersion] = version_;
    regs_[kVersion + 1] = kVersionMinor;
    // Low byte first: 0x014A3C is stored as 3C, 4A, 01 in registers 45 to 47.
    for (size_t i = 0; i < 3; ++i) regs_[kVersion + 2 + i] = static_cast<uint8_t>(kBuild >> (8 * i));
    staged_.clear();
    running_ = false;
    sensorInReset_ = false;
}

bool FpgaRegisterFile::writeByte(uint16_t reg, uint8_t value) {
    if (!inRange(reg, 1)) return false;
    switch (reg) {
        case kControl:
            control(value);
            break;
        case kUpdateHold: {
            // Must be worked out before the register is overwritten, because updateHeld() reads
            // that same register.
            const bool release = updateHeld() && value == 0;
            regs_[kUpdateHold] = value;
            if (release) {
                // Replayed in order of arrival, so the later of two writes to one register wins.
                for (const auto& w : staged_) store(w.reg, w.data);
                staged_.clear();
            }
            break;
        }
        case kReload:
            if (value == 1) ++reloads_;
            break;
        default:
            // Takes effect at once even while the hold is set; staging applies to writeBytes
            // alone.
            store(reg, std::span(&value, 1));
    }
    return true;
}

// Matches the whole byte, not single bits: 0x14 is stored but neither starts the readout nor holds
// the sensor in reset.
void FpgaRegisterFile::control(uint8_t value) {
    if (value == kControlReset) {
        powerOn();
        return;
    }
    regs_[kControl] = value;
    if (value == kControlSensorReset) {
        sensorInReset_ = true;
    } else if (value == kControlStart) {
        running_ = true;
    } else if (value == 0) {
        sensorInReset_ = false;
        running_ = false;
    }
}

bool FpgaRegisterFile::writeBytes(uint16_t reg, std::span<const uint8_t> data) {
    // Checked before staging, so that a queued write is known to fit when it is replayed without
    // another check.
    if (!inRange(reg, data.size())) return false;
    if (data.empty()) return true;
    if (updateHeld()) {
        staged_.push_back({reg, std::vector<uint8_t>(data.begin(), data.end())});
        return true;
    }
    ++writesOutsideHold_;
    store(reg, data);
    return true;
}

void FpgaRegisterFile::store(uint16_t reg, std::span<const uint8_t> data) {
    // Read-only registers are skipped one at a time: a block over 40 to 49 still changes 40, 41,
    // 48 and 49.
    for (size_t i = 0; i < data.size(); ++i)
        if (!readOnly(reg + i)) regs_[reg + i] = data[i];
}

uint8_t FpgaRegisterFile::readByte(uint16_t reg) const {
    // The array's byte for this register is not what a read returns; the answer comes from
    // frameHeld_.
    if (reg == kReload) return frameHeld_ ? kReloadFrameHeld : 0;
    return regs_[reg];
}

std::optional<std::vector<uint8_t>> FpgaRegisterFile::read(uint16_t reg, size_t length) const {
    if (!inRange(reg, length)) return std::nullopt;
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i) out[i] = readByte(static_cast<uint16_t>(reg + i));
    return out;
}

uint8_t FpgaRegisterFile::value(uint16_t reg) const {
    return inRange(reg, 1) ? readByte(reg) : 0;
}

}  // namespace vrs::sim
