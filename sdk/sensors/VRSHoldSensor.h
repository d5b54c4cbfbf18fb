// Base of the Sony sensor classes that take their settings between writes of a
// register hold (and of the IMX183, which has none and takes each value as it comes).
// It carries what they share: the start and stop sequences with the
// needRestart protocol (their sensor writes are each class's data), the hold bracket,
// the low-power forms, the temperature read, and the lock that serialises sensor
// programming.
//
// Sensor programming runs on three threads: the caller's (geometry, gain, exposure),
// the frame thread (start, stop, low power) and the cooling thread (automatic gain
// and exposure). A held sequence and the FPGA's shadowed registers must not be
// interleaved by another thread's, so every programming operation of a derived class
// holds programMutex for its whole run. The lock is recursive because operations call
// one another (a window change re-applies gain and offset); no thread waits for
// another thread while holding it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "VRSCamera.h"
#include "VRSRegisterHold.h"
#include "VRSSensorRow.h"

class VRSHoldSensor : public VRSCamera {
  public:
    // Stop: FpgaStop, the class's stop rows, Fx3CamStop (then its trailing rows).
    // Start: when needRestart, a full stop and 20 ms first; then the leading rows,
    // Fx3CamStart, the start rows, the class's pause, FpgaStart. Each step runs only
    // while the ones before succeeded; a failure leaves needRestart set.
    bool CamStart() override;
    bool CamStop() override;
    // The first of four 0.1 °C values, or -300 when the controller cannot be read.
    float CamTemperatureGet() override;
    // The data link needs no recovery after a long exposure.
    bool CamLongExpFinishOpt() override { return true; }

    // The last start or stop failed part-way: the next start begins with a stop.
    std::atomic<bool> needRestart{false};

    struct Streaming {
        std::span<const VRSSensorRow> beforeStart;  // before Fx3CamStart
        std::span<const VRSSensorRow> start;        // after Fx3CamStart
        int pauseBeforeFpga;                        // ms
        std::span<const VRSSensorRow> stop;         // after FpgaStop
        std::span<const VRSSensorRow> afterStop;    // after Fx3CamStop
    };

  protected:
    VRSHoldSensor(int index, uint16_t productID, std::optional<uint16_t> holdRegister,
                  const Streaming& streaming);

    // The class's register hold, for the object's lifetime; only for a class that has one.
    [[nodiscard]] VRSRegisterHold Hold() { return VRSRegisterHold(*this, *holdRegister_); }

    // Where CamInit resets the FPGA, which clears its crop.
    enum class InitOrder {
        // Sensor reset, program, stop, then the FPGA reset; the lead lines are cropped
        // after it.
        FpgaResetLast,
        // FPGA and sensor reset, the camera stopped, then program and stop.
        FpgaResetFirst,
    };
    struct Init {
        InitOrder order;
        std::optional<uint16_t> leadLines;  // cropped at the very end
    };
    // CamInit's sequence under the program lock: the resets, `program`, then the
    // class's own writes and state in `afterProgram` (when given), the stop and white
    // balance off; no restart due. False only when the camera is not open.
    bool InitSensor(std::span<const VRSSensorRow> program, const Init& init,
                    const std::function<void()>& afterProgram = {});

    // Where a class's window starts, for the classes whose start is two held writes:
    // the start registers, the steps (sensor pixels) the start keeps to at bin 1..4
    // across and down, and whether the registers count pixels of the sensor's own
    // bin 2.
    struct StartRule {
        uint16_t regX = 0, regY = 0;
        std::array<uint8_t, 4> stepX{1, 1, 1, 1}, stepY{1, 1, 1, 1};
        bool inSensorBin = false;
    };
    // CamStartPosSet of such a class: the start asked for in sensor pixels, kept on
    // the sensor with a window of `window` (width, height; sensor pixels) when given,
    // on the rule's steps, written held; then the starts the core reports.
    bool SetStartHeld(const StartRule& rule, std::optional<std::array<uint32_t, 2>> window = std::nullopt);

    // Low power by the FPGA alone: it stops driving the sensor, then puts it into low
    // power; leaving, the reverse. Pauses (ms) before entering and after leaving.
    bool FpgaLowPower(bool on, int pauseOnEntry = 0, int pauseOnExit = 0);
    // For destructors: no capture may start the sensor again; stops the sensor when the
    // camera is open; joins the core's threads while the operations they call exist.
    void Shutdown();

    static void Pause(int ms);

  private:
    bool WriteRows(std::span<const VRSSensorRow> rows);

    const std::optional<uint16_t> holdRegister_;
    const Streaming streaming_;
};
