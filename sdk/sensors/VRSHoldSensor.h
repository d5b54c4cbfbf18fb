// Base of the Sony sensor classes that take their settings between writes of a
// register hold (and of the IMX183, which has none and takes each value as it comes).
// It carries what they share: the start and stop sequences with the
// needRestart protocol (their sensor writes are each class's data), the hold bracket,
// the low-power forms, the temperature read, and the lock that serialises sensor
// programming. Most of these sensors take gain, black level, window start and shutter
// in the same few forms, so a class describes its registers in a Design and the
// operations here write them; a class overrides an operation only where its sensor
// takes the setting some other way.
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
#include "VRSProductTable.h"
#include "VRSRegisterHold.h"
#include "VRSSensorRow.h"
#include "VRSSensorTiming.h"

class VRSHoldSensor : public VRSCamera {
  public:
    // Stop: FpgaStop, the class's stop rows, Fx3CamStop (then its trailing rows).
    // Start: when needRestart, a full stop and 20 ms first; then the leading rows,
    // Fx3CamStart, the start rows, the class's pause, FpgaStart. Each step runs only
    // while the ones before succeeded; a failure leaves needRestart set.
    bool CamStart() override;
    bool CamStop() override;
    // The attributes of the class's sensor and model, the sensor binning its design
    // lists, then the device's identity.
    void CamAttributesInit() override;
    // The design's program and reset order; false when the camera is not open.
    bool CamInit() override;
    // The design's low-power form.
    bool CamLowPowerSet(bool on) override;
    // Programming from the core's state by the design's rules: true even when a write
    // fails, since a lost camera shows up in the frame thread.
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamStartPosSet() override;
    // The timing published, the exposure's writes under the hold, then the FPGA's part.
    bool CamExpTimeSet() override;

    // From exposure, geometry, format and USB budget; sends nothing.
    virtual VRSSensorTiming::Result ComputeTiming() const = 0;
    // The first of four 0.1 °C values, or -300 when the controller cannot be read.
    float CamTemperatureGet() override;
    // The data link needs no recovery after a long exposure.
    bool CamLongExpFinishOpt() override { return true; }

    // The last start or stop failed part-way: the next start begins with a stop.
    std::atomic<bool> needRestart{false};

    // The sensor window (sensor pixels) of the classes whose start is kept on the
    // sensor with it: set by CamResolutionSet under programMutex, cleared by CamInit.
    uint32_t windowWidth = 0, windowHeight = 0;

    struct Streaming {
        std::span<const VRSSensorRow> beforeStart;  // before Fx3CamStart
        std::span<const VRSSensorRow> start;        // after Fx3CamStart
        int pauseBeforeFpga;                        // ms
        std::span<const VRSSensorRow> stop;         // after FpgaStop
        std::span<const VRSSensorRow> afterStop;    // after Fx3CamStop
    };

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

    // The gain as most of these sensors take it, held: a conversion-gain switch
    // (when the sensor has one) written first, then a 2-byte code. At and above
    // gainHCG the switch takes `hcgOn` and the code counts from `hcgBase` (gainHCG
    // when not given, for sensors whose two ranges start at the same code); below,
    // the switch is 0 and the code counts from 0. The code is in steps of `step`
    // tenths of a dB.
    struct GainRule {
        uint16_t reg = 0;
        std::optional<uint16_t> hcgReg;
        uint16_t hcgOn = 1;
        std::optional<unsigned> hcgBase;
        unsigned step = 1;
    };
    // The black level, 2 bytes, held. Its register counts in the steps of the 16-bit
    // readout; at 8-bit readout the same level is the offset over `narrowDivisor`.
    struct OffsetRule {
        uint16_t reg = 0;
        unsigned narrowDivisor = 1;
    };
    // Where a class's window starts, for the classes whose start is two held writes:
    // the start registers, the steps (sensor pixels) the start keeps to at bin 1..4
    // across and down, whether the registers count pixels of the sensor's own bin 2,
    // and whether the start is moved back so that the sensor window (windowWidth,
    // windowHeight) stays on the sensor.
    struct StartRule {
        uint16_t regX = 0, regY = 0;
        std::array<uint8_t, 4> stepX{1, 1, 1, 1}, stepY{1, 1, 1, 1};
        bool inSensorBin = false;
        bool keepWindow = false;
    };
    // The exposure's first line, `bytes` wide; whether the sensor's shutter also
    // times triggered frames (VRSSensorTiming::Program's shutterInTrigger).
    struct ShutterRule {
        uint16_t reg = 0;
        unsigned bytes = 3;
        bool inTrigger = true;
    };
    enum class LowPowerForm {
        None,       // the sensor needs nothing for a long exposure
        DriveStop,  // the FPGA only stops driving it; it has no low-power state of its own
        Fpga,       // FpgaLowPower with the pauses below
    };
    struct LowPowerRule {
        LowPowerForm form = LowPowerForm::Fpga;
        int pauseOnEntry = 0, pauseOnExit = 0;  // ms
    };

    // One class's sensor: everything the operations above send for it, as data. The
    // programs it points to are constants of static storage.
    struct Design {
        vrs::SensorClass sensorClass{};
        std::optional<uint16_t> hold;  // none: the sensor takes each value as it comes
        Streaming streaming{};
        std::span<const VRSSensorRow> initProgram;
        Init init{};
        GainRule gain{};
        OffsetRule offset{};
        StartRule start{};
        ShutterRule shutter{};
        LowPowerRule lowPower{};
        std::span<const int> hardwareBin;  // sensor binning the user can switch
        bool binOutMode = false;           // the model offers sum or average binning
    };

  protected:
    VRSHoldSensor(int index, uint16_t productID, const Design& design);

    // The class's register hold, for the object's lifetime; only for a class that has one.
    [[nodiscard]] VRSRegisterHold Hold() { return VRSRegisterHold(*this, *design_.hold); }

    // CamInit's sequence under the program lock: the resets, the design's program,
    // then the class's own writes and state in `afterProgram` (when given), the stop
    // and white balance off; no restart due. False only when the camera is not open.
    bool InitSensor(const std::function<void()>& afterProgram = {});

    // The design's gain and black level, held; for classes that add to them.
    void WriteGain(unsigned gain);
    void WriteOffset(unsigned offset);
    // CamStartPosSet by the design's rule: the start asked for in sensor pixels, kept
    // on the sensor with the window when the rule says so, on the rule's steps,
    // written held; then the starts the core reports.
    bool SetStartHeld();
    // What CamExpTimeSet writes under the hold: the design's shutter. A class whose
    // frame takes more registers overrides it.
    virtual void WriteExposure(const VRSSensorTiming::Result& timing);
    // Sensor pixels as the registers of a sensor binning by 2 count them: in its own
    // binned pixels while it bins.
    uint32_t InSensorBin(uint32_t sensorPixels) const {
        return hardBin == 2 ? sensorPixels / 2 : sensorPixels;
    }
    // The output to the FPGA: soft bin × the image, `heightFactor` readouts a frame,
    // the bit depth and the sensor's format code, colour unless binned to mono, the
    // FPGA's own bin.
    void SetOutputSize(uint8_t formatCode, uint32_t heightFactor = 1, bool hdr = false);

    // Low power by the FPGA alone: it stops driving the sensor, then puts it into low
    // power; leaving, the reverse. Pauses (ms) before entering and after leaving.
    bool FpgaLowPower(bool on, int pauseOnEntry = 0, int pauseOnExit = 0);
    // For destructors: no capture may start the sensor again; stops the sensor when the
    // camera is open; joins the core's threads while the operations they call exist.
    void Shutdown();

    static void Pause(int ms);

  private:
    bool WriteRows(std::span<const VRSSensorRow> rows);

    const Design design_;
};
