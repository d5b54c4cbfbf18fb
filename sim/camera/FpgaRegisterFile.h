// The FPGA's byte-addressed register file, with the update hold that keeps
// multi-byte registers from being used half-written.
//
// Register 0 is the control register (1 reset, 4 sensor held in reset, 0x10 start,
// 0 stop and release the sensor), register 1 the update hold, register 7 the frame
// reload (write 1; read bit 4 = a held frame is available), 42 the status byte
// (bit 1, sensor link up, as the owner sets it) and 43..47 the version (version, sub-version,
// 24-bit build LE). 42..47 ignore writes. Multi-byte writes store raw bytes: they
// never trigger the control side effects of registers 0, 1 and 7. Only a single-byte
// write of 0 to register 1 releases the hold. A reset restores the power-on values
// and drops staged writes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vrs::sim {

class FpgaRegisterFile {
  public:
    static constexpr size_t kSize = 64;

    static constexpr uint16_t kControl = 0;
    static constexpr uint16_t kUpdateHold = 1;
    static constexpr uint16_t kReload = 7;
    static constexpr uint16_t kStatus = 42;
    static constexpr uint16_t kVersion = 43;
    static constexpr size_t kVersionSize = 5;

    static constexpr uint8_t kControlReset = 0x01;
    static constexpr uint8_t kControlSensorReset = 0x04;
    static constexpr uint8_t kControlStart = 0x10;
    static constexpr uint8_t kStatusLinkUp = 0x02;
    static constexpr uint8_t kReloadFrameHeld = 0x10;

    // What a camera reports unless it is built with another version.
    static constexpr uint8_t kVersionMajor = 30;
    static constexpr uint8_t kVersionMinor = 7;
    static constexpr uint32_t kBuild = 0x014A3C;

    explicit FpgaRegisterFile(uint8_t version = kVersionMajor);

    // False (nothing changes) when the register lies outside the file.
    bool writeByte(uint16_t reg, uint8_t value);
    // False (nothing changes or is staged) when the range leaves the file. While the
    // hold is set the bytes are staged until the hold is released.
    bool writeBytes(uint16_t reg, std::span<const uint8_t> data);
    std::optional<std::vector<uint8_t>> read(uint16_t reg, size_t length) const;

    // What a register holds now (staged bytes not included); 0 outside the file.
    uint8_t value(uint16_t reg) const;
    bool updateHeld() const { return regs_[kUpdateHold] != 0; }
    unsigned writesOutsideHold() const { return writesOutsideHold_; }
    bool running() const { return running_; }
    bool sensorInReset() const { return sensorInReset_; }
    unsigned reloads() const { return reloads_; }
    void setFrameHeld(bool held) { frameHeld_ = held; }
    bool frameHeld() const { return frameHeld_; }
    void setLinkUp(bool up) { regs_[kStatus] = up ? kStatusLinkUp : 0; }

  private:
    struct StagedWrite {
        uint16_t reg;
        std::vector<uint8_t> data;
    };

    bool inRange(uint32_t reg, size_t length) const { return reg + length <= kSize; }
    void powerOn();
    void control(uint8_t value);
    void store(uint16_t reg, std::span<const uint8_t> data);
    uint8_t readByte(uint16_t reg) const;

    const uint8_t version_;
    std::array<uint8_t, kSize> regs_{};
    std::vector<StagedWrite> staged_;
    unsigned writesOutsideHold_ = 0;
    unsigned reloads_ = 0;
    bool running_ = false;
    bool sensorInReset_ = false;
    bool frameHeld_ = false;
};

}  // namespace vrs::sim
