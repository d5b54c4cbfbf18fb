// A Varenstar camera in software: the FX3 controller, the FPGA register file, the
// image sensor's registers and the serial flash, answering the vendor requests the
// SDK sends, as the camera's firmware does.
//
// Requests with an unknown code, a wrong direction (only 0x40 OUT and 0xC0 IN, device
// recipient, are vendor requests here) or an argument the firmware refuses stall, and
// change nothing. Refused arguments: a switch wValue other than 0/1 (0xA0, 0xA6, 0xAA),
// an ST4 direction above 4, an FPGA value above 0xFF, a register range past the end
// of the FPGA file (64 bytes) or the sensor address space, a flash program longer than
// 4096 bytes, any flash range past 4 MiB, and an erase wValue other than 0/1.
// IN replies are never longer than wLength: 0xA2, 0xA7 and 0xD3 answer 1 byte, 0xA3
// 20 and 0xA4 8; register, flash and temperature reads answer exactly wLength.
//
// Frames go out on bulk IN 0x81 (FrameStream.h) while request 0xA0 has the stream
// on, the FPGA runs (register 0 got 0x10) and the sensor is operating; anything else
// ends the stream and drops a partial frame. Register 36 set holds the output where it
// is. Each frame's readout is decoded from the registers when it begins
// (SensorModel.h), its timing follows ExposureControl.h (from the FPGA's timing
// registers, or the sensor's own where it times its frames), its payload FrameRenderer.h.
// A camera with frame memory keeps the last frame it read out and sends it again, tag
// and content unchanged, when register 7 gets 1.
// A model with a trigger input, when something drives it (CameraOptions::triggerInput),
// arms on a triggered exposure's release and begins it on the next pulseTrigger().
//
// The parts and what they hold are described in ControllerState.h, FpgaRegisterFile.h,
// SensorRegisterFile.h and NorFlash.h.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../bus/UsbDevice.h"
#include "BulkFaults.h"
#include "CameraPhase.h"
#include "ControllerState.h"
#include "ExposureControl.h"
#include "FaultInjector.h"
#include "FpgaRegisterFile.h"
#include "FrameRenderer.h"
#include "FrameStream.h"
#include "NorFlash.h"
#include "PhaseSignal.h"
#include "ProductModel.h"
#include "ReadoutSettings.h"
#include "SensorModel.h"
#include "SensorRegisterFile.h"
#include "ThermalModel.h"
#include "WakeTimer.h"
#include "WireLog.h"

namespace vrs::sim {

struct CameraOptions {
    uint16_t productId = 0x5854;
    std::string serial;         // at most 20 characters; empty: made from the product ID
    bool usb3 = true;           // SuperSpeed, else high speed
    bool productString = true;  // false: no product string descriptor
    uint8_t firmwareVersion = 0x31;
    uint8_t fpgaVersion = FpgaRegisterFile::kVersionMajor;  // what register 43 reports
    std::string customId;       // preloaded "CAMID:" record when not empty (at most 40 bytes kept)
    uint32_t seed = 0x5EED;     // the sky and its noise
    bool noise = true;          // false: every frame of one readout is the same picture
    bool unthrottled = false;   // sensor-timed frames as fast as the bus takes them
    double thermalSpeed = 1.0;  // the thermal model's seconds per real second
    // Reconnect pulses the sensor link takes to come back after low power; 0: never.
    unsigned linkReconnects = 1;
    // Something drives the camera's trigger input (pulseTrigger); a model without the
    // input ignores it. Without it, a triggered exposure begins as it is released.
    bool triggerInput = false;
    std::vector<BulkFaultSetting> faults;
};

// What the camera has done, for assertions.
struct CameraCounters {
    uint32_t framesSent = 0;         // sent to their (possibly damaged) end
    uint32_t framesResent = 0;       // from the frame memory
    uint32_t exposuresReleased = 0;  // FPGA-timed exposures started
    uint32_t readoutsLost = 0;       // read out while the sensor could not deliver
    uint32_t renderings = 0;         // noise-free payloads rendered for the stream
    uint32_t exposuresArmed = 0;     // releases that waited for the trigger input
    uint32_t pulsesIgnored = 0;      // trigger pulses that found nothing armed
    bool armed = false;              // an exposure waits for the next trigger pulse
    bool sensorLowPower = false;
    bool sensorOperating = false;    // out of standby and powered: it emits lines
    bool sensorPoweredDown = false;  // its power-down sequence ran
    bool linkUp = true;
    std::optional<uint32_t> lastFrameNumber;  // of the last frame begun
};

class VirtualCamera : public UsbDevice {
  public:
    // Protected sensor writes (0xB3) carry the register address minus this offset.
    static constexpr uint16_t kSensorRegisterOffset = 0x3A5C;
    static constexpr uint32_t kFlashSize = NorFlash::kSize;

    explicit VirtualCamera(CameraOptions options = {});

    // The same camera after its power was cut (it left the bus) and came back: its
    // options, serial and flash as they are now, everything else as at power-on
    // (controller, FPGA and sensor registers, stream, cooler, counters, phases).
    std::shared_ptr<VirtualCamera> powerCycled() const;

    UsbIdentity identity() const override;
    ControlReply control(const SetupPacket& setup, std::span<const uint8_t> out) override;
    void onReset() override;
    void onClaim(uint8_t interface) override;
    BulkChunk bulkIn(uint8_t endpoint, size_t maxLength) override;
    void setWake(std::function<void()> wake) override;

    // Wire log of every control request reaching control(), in order.
    std::vector<ControlRecord> traffic() const;
    void clearTraffic();
    // Lets go of the payload rendered for the last readout (a bench measuring the
    // process's memory); the next frame renders afresh.
    void forgetRenderings();

    // The readout the registers describe now, and the payload (no envelope) the
    // camera sends for a readout as frame `frameNumber`.
    ReadoutSettings readout() const;
    std::vector<uint8_t> render(const ReadoutSettings& settings, uint32_t frameNumber) const;
    // The readout of the last frame begun (a trigger-timed one with the exposure it got).
    ReadoutSettings lastReadout() const;
    CameraCounters counters() const;
    // The phases reached since power-on (CameraPhase.h); waiting gives up at the deadline.
    bool reachedPhase(CameraPhase phase) const { return phases_.reached(phase); }
    bool awaitPhase(CameraPhase phase, PhaseSignal::Clock::time_point deadline) const {
        return phases_.await(phase, deadline);
    }
    const ProductModel& model() const { return model_; }

    // An edge on the trigger input: true when it began the armed exposure; with
    // nothing armed (or no input attached) it does nothing.
    bool pulseTrigger();
    // Whether an exposure waits for the trigger; waiting gives up at the deadline.
    bool armed() const;
    bool awaitArmed(PhaseSignal::Clock::time_point deadline) const;

    // Bulk faults (BulkFaults.h): every Nth frame (0 turns it off), or the next frame.
    // Clearing also ends a silent stream.
    void setBulkFault(BulkFault kind, unsigned every = 1);
    void bulkFaultOnce(BulkFault kind);
    void clearBulkFaults();
    // How the camera leaves the bus for the unplug fault: called once, from a thread
    // of the camera's own (never under the bus's locks), e.g. the bus's unplug().
    void setUnplug(std::function<void()> unplug);

    // Faults.
    void stall(uint8_t request, bool on = true);  // that request code stalls
    void setSilent(bool on);                      // no request is answered
    // A hostile camera for the next `turns` control requests and bulk reads (FaultInjector.h).
    void setHostile(uint32_t seed, unsigned turns);
    void setReplyLength(uint8_t request, std::optional<size_t> bytes);  // IN replies cut short (or padded)
    void setGarbage(uint8_t request, bool on);  // IN replies of that request are random bytes
    void shortenNextFrame(size_t bytes);        // the next frame begun loses its last bytes
    void stallBulkOnce();                       // the next bulk IN packet stalls the endpoint
    void pauseStream(bool on);                  // no bulk data while on; the host times out

    // Device state, for assertions and set-up.
    uint8_t fpgaRegister(uint16_t reg) const;
    std::vector<uint8_t> fpgaRegisters(uint16_t reg, size_t count) const;
    bool fpgaUpdateHeld() const;  // register 1 is set
    unsigned multiByteWritesOutsideHold() const;
    bool fpgaRunning() const;                     // register 0 last got start (0x10), not stop or reset
    unsigned fpgaReloads() const;                 // register 7 written with 1
    uint16_t sensorRegister(uint16_t reg) const;  // as applied: not what a hold still stages
    // Multi-byte sensor writes made while the sensor's register hold was off.
    unsigned sensorWritesOutsideHold() const;
    std::vector<uint8_t> flash(uint32_t address, size_t length) const;
    void writeFlash(uint32_t address, std::span<const uint8_t> bytes);  // factory programming, no NOR rules
    uint8_t st4Mask() const;
    // The duties the FPGA drives the cooler and the fan with (0: off).
    uint8_t coolerDuty() const;
    uint8_t fanDuty() const;
    bool streaming() const;  // request 0xA0 switched the stream on
    // Fixed readings (sensor, board, humidity, humidity sensor) in place of the thermal model.
    void setTemperatures(std::span<const int16_t> tenthsOfDegree);
    int16_t targetTemperature() const;
    bool firmwareCooling() const;
    unsigned resets() const;           // USB resets and 0xE0 requests
    FrameFormat frameFormat() const;   // as the registers set it now
    uint32_t nextFrameNumber() const;  // the number the next frame begun will carry

    // The camera-information block stored at the factory ("model=…;pid=…;serial=…").
    std::string cameraInformation() const;
    static constexpr size_t kFactoryFirmwareSize = 16384;
    static constexpr size_t kFactoryBitstreamSize = 256 + 8192;

  private:
    void programFactoryFlash();
    ControlReply answer(const SetupPacket& setup, std::span<const uint8_t> out);
    ControlReply controllerRequest(const SetupPacket& setup);
    ControlReply sensorRequest(const SetupPacket& setup, std::span<const uint8_t> out);
    ControlReply fpgaRequest(const SetupPacket& setup, std::span<const uint8_t> out);
    ControlReply flashRequest(const SetupPacket& setup, std::span<const uint8_t> out);
    FrameFormat formatLocked() const;
    ExposureControl::Timing timingLocked() const;
    bool sensorOperatingLocked() const;
    // Register side effects the file itself does not model: exposure control, reload, reset.
    void fpgaWritten(uint16_t reg, uint8_t value);
    // Register 6 written, or a trigger pulse: a new exposure began (`releasedBefore`
    // is the count before), so the frame memory no longer holds the one to come.
    void exposureBeganLocked(unsigned releasedBefore);
    // Starts or ends the stream after a request or reset changed what it depends on.
    void syncStreamLocked();
    // Marks the phases an acknowledged request shows the camera in.
    void notePhaseLocked(const SetupPacket& setup);
    // Begins the next frame when one is due; else when to ask again.
    std::optional<ExposureControl::Clock::time_point> beginFrameLocked(ExposureControl::Clock::time_point now,
                                                                       bool& tooLarge);

    const CameraOptions options_;
    const std::string serial_;
    const ProductModel model_;
    const std::unique_ptr<SensorModel> sensorModel_;

    mutable std::mutex mutex_;
    ControllerState controller_;
    FpgaRegisterFile fpga_;
    SensorRegisterFile sensor_;
    NorFlash flash_;
    FaultInjector faults_;
    WireLog log_;
    FrameStream stream_;
    FrameRenderer renderer_;
    ExposureControl exposure_;
    // The sensor temperature follows the cooler, fan and heater registers until a
    // test sets the readings itself.
    ThermalModel thermal_;
    bool temperaturesFixed_ = false;
    BulkFaults bulkFaults_;
    ReadoutSettings lastReadout_;
    std::vector<uint8_t> frame_;        // the frame in progress, then the one held in frame memory
    std::vector<uint8_t> hostileBulk_;  // the random bulk data last sent
    uint32_t nextNumber_ = 0;
    std::optional<uint32_t> heldNumber_;
    uint32_t heldSum_ = 0;
    bool resendPending_ = false;
    uint32_t framesResent_ = 0;
    bool testPause_ = false;
    std::function<void()> wake_;
    WakeTimer timer_;
    WakeTimer unplugCall_;  // runs the unplug outside the bus's call into the camera
    PhaseSignal phases_;
    mutable std::condition_variable armedChanged_;  // with mutex_
    uint32_t framesAtStreamStart_ = 0;
};

}  // namespace vrs::sim
