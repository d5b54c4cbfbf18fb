// Sensor driver of the onsemi AR0130 (VRS130C and Kalmi-M). The sensor times its
// own frames; the driver keeps every sensor parameter in a cache and writes what
// changed through CamSenParamSet. Window and timing go into whichever of the
// sensor's two register contexts is idle, and one write of the context switch
// makes them take effect together: no frame has a new window with the old timing.
// While the sensor streams, its clock and line length stay as they were started.
//
// Threads: the public calls (exposure, gain, offset, window), the frame thread
// (start, stop, low power) and the cooling thread (temperature) all reach the
// cache; paramMutex guards it and keeps each CamSenParamSet sequence whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "VRSCamera.h"

class VRSAr0130 : public VRSCamera {
  public:
    VRSAr0130(int index, uint16_t productID);
    // Stops the sensor when the camera is open.
    ~VRSAr0130() override;

    void CamAttributesInit() override;
    // Sensor reset and set-up, then stopped; false when the camera is not open.
    bool CamInit() override;
    // Streaming: each reports the first failed request.
    bool CamStart() override;
    bool CamStop() override;
    // The sensor clock rests only during a long exposure; waking writes what was
    // held back and takes one temperature reading. Always true.
    bool CamLowPowerSet(bool on) override;
    bool CamLongExpFinishOpt() override;
    // Cache and write: true even when a write fails (a lost camera shows up in the
    // frame thread), false only when the context switch could not be built because
    // its register could not be read.
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamExpTimeSet() override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;
    // Mean of the last eight readings in °C; -300 while no reading ever succeeded.
    float CamTemperatureGet() override;

    // What CamSenParamSet did.
    enum class ParamResult {
        Written,          // every change sent
        HeldBack,         // streaming in long-exposure mode: kept for later
        SwitchReadFailed  // the switch register could not be read: switch not sent, still pending
    };
    // Writes the cached parameters that changed. `force` writes even during a long
    // exposure; `atStart` builds the switch from the clock rule instead of reading it.
    ParamResult CamSenParamSet(bool force, bool atStart);

    // The clock and line length the sensor runs with; they change only at a start.
    struct Line {
        bool slowClock;
        uint16_t lineLengthPck;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct TimingInput {
        uint32_t imgWidth, imgHeight;
        uint8_t softBin;
        bool is16Bit, hasFpgaBin, hasFrameMemory;
        uint64_t exposure;  // µs
        bool isLongExposure;
        bool isUSB3;
        float usb2Bandwidth, usb3Bandwidth;  // kB/s
        bool isUsbBwLimitSupported;
        uint8_t usbBwLimit;  // %
        bool isFrameRateLimitSupported;
        uint32_t frameRateLimit;  // fps, 0 = none
        // While the sensor streams: the line it was started with.
        std::optional<Line> running;
    };
    struct Timing {
        bool slowClock;  // the clock the next start selects
        Line line;       // the clock and line length these values are counted in
        float lineTime;  // µs
        uint16_t frameLengthLines, coarseIntegration;
        uint32_t framePeriod, frameReadoutTime;  // µs
        float frameTransferPace;                 // bytes per ms
    };
    // Frame timing from exposure, geometry, format and USB budget; sends nothing.
    static Timing ComputeTiming(const TimingInput& in);
    TimingInput CurrentTimingInput() const;

    // The last start or stop failed part-way: the next start begins with a stop.
    std::atomic<bool> needRestart{false};

    // The parameter cache.
    uint16_t colStart VRS_GUARDED_BY(paramMutex) = 0, rowStart VRS_GUARDED_BY(paramMutex) = 0,
                      colEnd VRS_GUARDED_BY(paramMutex) = 0, rowEnd VRS_GUARDED_BY(paramMutex) = 0;
    uint16_t frameLengthLines VRS_GUARDED_BY(paramMutex) = 0, lineLengthPck VRS_GUARDED_BY(paramMutex) = 0,
                              coarseIntegration VRS_GUARDED_BY(paramMutex) = 0;
    bool lineSlowClock VRS_GUARDED_BY(paramMutex) = false;  // the clock lineLengthPck counts
    uint8_t columnGainStage VRS_GUARDED_BY(paramMutex) = 0;
    bool gainBoost VRS_GUARDED_BY(paramMutex) = false;
    uint8_t fineGainCode VRS_GUARDED_BY(paramMutex) = 0;
    uint16_t pedestal VRS_GUARDED_BY(paramMutex) = 0;
    bool windowDirty VRS_GUARDED_BY(paramMutex) = false, gainDirty VRS_GUARDED_BY(paramMutex) = false,
                     offsetDirty VRS_GUARDED_BY(paramMutex) = false;
    bool paramsDirty VRS_GUARDED_BY(paramMutex) = false;
    bool contextB VRS_GUARDED_BY(paramMutex) = false;       // the context the next switch selects
    bool switchPending VRS_GUARDED_BY(paramMutex) = false;  // a context was written and not yet switched to
    bool longExpStreaming VRS_GUARDED_BY(paramMutex) = false;
    bool slowClock VRS_GUARDED_BY(paramMutex) = false;
    float tempSamples[8] VRS_GUARDED_BY(paramMutex) = {};
    uint8_t tempIndex VRS_GUARDED_BY(paramMutex) = 0;
    float tempMean VRS_GUARDED_BY(paramMutex) = 0;
    bool tempRead = false;  // some reading has succeeded

  private:
    ParamResult ParamSetLocked(bool force, bool atStart) VRS_REQUIRES(paramMutex);
    void ApplyTiming(const Timing& t) VRS_REQUIRES(paramMutex);
    // One controller reading in °C.
    std::optional<float> ReadTemperature();
    // Into the ring (or all of it) and the mean.
    void RecordTemperature(float t, bool fillRing) VRS_REQUIRES(paramMutex);

    mutable VRSMutex paramMutex VRS_ACQUIRED_BEFORE(bulkMutex, devMutex, shadowMutex, cmdMutex);
    std::optional<Line> runningLine;  // set while the sensor streams in short-exposure mode
};
