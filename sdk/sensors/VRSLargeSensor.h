// Base of the large-format Sony sensor classes (IMX455, IMX533, IMX571): low
// register addresses, a standby register 0x0000 and a power-state register, gain
// ranges behind the protected request, and a long exposure during which the sensor
// rests in low power and its data link has to be brought back afterwards. What they
// share is here; each class keeps its own registers and data.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "VRSCamera.h"
#include "VRSProductTable.h"
#include "VRSSensorRow.h"
#include "VRSSensorTiming.h"

class VRSLargeSensor : public VRSCamera {
  public:
    // Stop: FpgaStop, power state to low power, standby, Fx3CamStop. Start: when
    // needRestart, a full stop and 20 ms first; then Fx3CamStart, standby off, power
    // state on, the class's pause, FpgaStart. Each step runs only while the ones
    // before succeeded; a failure leaves needRestart set.
    bool CamStart() override;
    bool CamStop() override;
    // Waits up to about a second for the sensor's data link, pulsing a reconnect now
    // and then. False when the status cannot be read or the link never came up: the
    // readout that follows could not arrive.
    bool CamLongExpFinishOpt() override;
    // What the three share: the sensor's profile, sum or average binning, sensor
    // binning by 2 and 3 and two readout modes; then the device's identity.
    void CamAttributesInit() override;
    // The reset, the design's programs, then stopped; false when the camera is not open.
    bool CamInit() override;
    // °C, or -300 when the controller cannot be read; with the design's humidity
    // also the humidity.
    float CamTemperatureGet() override;
    // Low power with the FPGA (PowerStateLowPower).
    bool CamLowPowerSet(bool on) override;
    // The black level in the sensor's 14-bit steps, 8 per offset step, in both
    // copies; false when the write was refused.
    bool CamOffSet(unsigned offset) override;

    // The last start or stop failed part-way: the next start begins with a stop.
    std::atomic<bool> needRestart{false};

    // What sets one class's sensor apart in the operations here.
    struct Design {
        vrs::SensorClass sensorClass;
        uint16_t powerRegister;
        int pauseBeforeFpga;  // ms, in CamStart
        uint16_t blackLevel;  // CamOffSet's two 16-bit copies
        // CamInit's programs after the reset, in order.
        std::span<const VRSSensorRow> wake, initProgram, initTail;
        // CamTemperatureGet reads the humidity too.
        bool humidity = false;
    };

    // How the shutter register holds the frame's first exposure line S of a frame of V lines.
    enum class ShutterForm {
        Halved,        // S / 2 in 2..V / 2 - 2
        HalvedBinned,  // S / 2 in 3..V / 2 - 3
        Lines,         // S (1 taken as 2), at most V - 2
    };
    static uint16_t ShutterValue(ShutterForm form, int64_t shutterLines, int64_t frameLines);

    // The gain split into the sensor's range and what is left to the analog stage.
    struct GainSplit {
        uint16_t range;   // protected range register value
        unsigned analog;  // 0.1 dB
        bool lowRange;    // one of the two ranges below 3 dB
        bool highConversion;
    };
    static GainSplit SplitGain(unsigned gain, unsigned hcg);
    // trunc(4095 (1 - 10^(-analog / 200))), at most 4095.
    static uint16_t AnalogCode(unsigned analog);

  protected:
    VRSLargeSensor(int index, uint16_t productID, const Design& design);

    // The start of every CamInit: the sensor reset through the FPGA, with the pauses
    // the sensor needs around it, then its power state and standby to operating.
    void ResetSensor();
    // The end of every CamInit: stopped, FPGA reset, white balance off, no restart due.
    void FinishInit();
    // The range (protected) and gain mode in the order the sensor takes them: below
    // 3 dB the mode first. Every write is sent; false when any was refused.
    bool WriteGainRange(const GainSplit& split, uint16_t modeRegister, uint16_t mode);
    // `copies` (1 or 2) 16-bit copies of `value` from `reg` in one request.
    bool WriteCopies(uint16_t reg, uint16_t value, uint16_t copies);
    // The three gain tuning registers from `reg`: `low` in all three, or once `high`
    // `highFirst` then twice `highRest`. Every write is sent; false when any was refused.
    bool WriteGainTune(uint16_t reg, bool high, uint16_t low, uint16_t highFirst, uint16_t highRest);
    // Low power with the FPGA: in, power state low, FPGA stops driving, FPGA low
    // power; out, the reverse and a link reconnect. Each step only after the one before
    // succeeded.
    bool PowerStateLowPower(bool on);
    // The controller's readings: the first in 0.1 °C, returned in °C or -300 when they
    // cannot be read. With `humidity` also the humidity and its sensor's temperature.
    float ReadTemperature(bool humidity, int16_t* readings, uint16_t bytes);
    // The start asked for, binned pixels, never below 0.
    struct Start {
        uint32_t x, y;
    };
    // The vertical start as every class writes it: `reg` takes the start in sensor
    // lines plus the `lead` lines the sensor reads before its picture, and the core's
    // vertical starts are set. The horizontal part is each class's own.
    Start WriteVerticalStart(uint16_t reg, uint32_t lead);
    // The shared frame timing, logged as the line time it settled on.
    VRSSensorTiming::Result ComputeFrame(const VRSSensorTiming::Frame& frame) const;
    // For destructors: no capture may start the sensor again; when the camera is open,
    // stopped and then `powerDown` written; the core's threads joined while the
    // operations they call still exist.
    void Shutdown(std::span<const VRSSensorRow> powerDown);

    static void Pause(int ms);

    const uint16_t powerRegister_;

  private:
    const Design design_;
};
