// A Varenstar camera in software: the FX3 controller, the FPGA register file, the
// image sensor's registers and the serial flash, answering the vendor requests the
// SDK sends, as the camera's firmware does.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "../bus/UsbDevice.h"

namespace vrs::sim {

struct CameraOptions {
    uint16_t productId = 0x5854;
    std::string serial;          // at most 20 characters; empty: made from the product ID
    bool usb3 = true;            // SuperSpeed, else high speed
    bool productString = true;   // false: no product string descriptor
    uint8_t firmwareVersion = 0x31;
    std::string customId;        // preloaded "CAMID:" record when not empty
};

// One control request as seen on the wire, with its data stage: the OUT payload,
// or the IN reply as sent.
struct ControlRecord {
    SetupPacket setup;
    std::vector<uint8_t> data;
    ControlReply::Status status = ControlReply::Status::Ack;
};

class VirtualCamera : public UsbDevice {
public:
    // Protected sensor writes (0xB3) carry the register address minus this offset.
    static constexpr uint16_t kSensorRegisterOffset = 0x3A5C;
    static constexpr uint32_t kFlashSize = 4u << 20;

    explicit VirtualCamera(CameraOptions options = {});

    UsbIdentity identity() const override;
    ControlReply control(const SetupPacket& setup, std::span<const uint8_t> out) override;
    void onReset() override;

    // Wire log of every control request reaching control(), in order.
    std::vector<ControlRecord> traffic() const;
    void clearTraffic();

    // Faults.
    void stall(uint8_t request, bool on = true);    // that request code stalls
    void setSilent(bool on);                        // no request is answered
    void setReplyLength(uint8_t request, std::optional<size_t> bytes);  // IN replies cut short (or padded)
    void setGarbage(uint8_t request, bool on);      // IN replies of that request are random bytes

    // Device state, for assertions and set-up.
    uint8_t fpgaRegister(uint16_t reg) const;
    std::vector<uint8_t> fpgaRegisters(uint16_t reg, size_t count) const;
    bool fpgaUpdateHeld() const;            // register 1 is set
    unsigned multiByteWritesOutsideHold() const;
    uint16_t sensorRegister(uint16_t reg) const;
    std::vector<uint8_t> flash(uint32_t address, size_t length) const;
    void writeFlash(uint32_t address, std::span<const uint8_t> bytes);  // factory programming, no NOR rules
    uint8_t st4Mask() const;
    bool streaming() const;                 // request 0xA0 switched the stream on
    void setTemperatures(std::span<const int16_t> tenthsOfDegree);
    int16_t targetTemperature() const;
    bool firmwareCooling() const;
    unsigned resets() const;                // USB resets and 0xE0 requests

private:
    // Implementation state: the helper that writes VirtualCamera.cpp owns everything below.
    ControlReply answer(const SetupPacket& setup, std::span<const uint8_t> out);

    mutable std::mutex mutex_;
    CameraOptions options_;
    std::vector<ControlRecord> traffic_;
    std::set<uint8_t> stalled_;
    bool silent_ = false;
    std::map<uint8_t, size_t> replyLength_;
    std::set<uint8_t> garbage_;
};

}  // namespace vrs::sim
