// The frame timing every sensor class computes the same way around its own line-time
// floors and frame arithmetic: what a frame costs on the USB link, the line clock,
// exposure lines, and what is published and sent to the FPGA at the end. Everything
// here but Program() is arithmetic on the camera's state and sends nothing.
//
// Single-precision float throughout, as the FPGA timing was tuned with.
#pragma once

#include <cstdint>

class VRSCamera;

class VRSSensorTiming {
  public:
    // What the frame costs on the link, from size, bin, format, budget and limits.
    struct Budget {
        uint32_t sensorWidth, sensorLines;  // Ws, Hs: soft bin × output size
        uint32_t width, height;             // transferred: the output size when the FPGA bins
        float lineBytes;                    // per transferred line
        float link;                         // USB budget, kB/s
        float rate;                         // usable rate, kB/s (bytes per ms)
        uint16_t gpifPace;
        float transfer;  // µs for a frame, 0.95 of it with frame memory
        float exposure;  // µs
        float period;    // µs: the frame period asked for
    };

    // Computed timing, as CamExpTimeSet publishes and programs it.
    struct Result {
        float lineTime = 0;  // µs, before rounding to the line clock
        uint32_t linePeriods = 0;
        float actualLineTime = 0;  // µs
        uint32_t baseFrameLines = 0;
        uint32_t frameLines = 0;
        uint32_t shutter = 0;  // the value of the sensor's shutter register
        uint16_t gpifPace = 0;
        uint32_t frameReadoutTime = 0;  // µs
        float framePeriod = 0;          // µs
        float frameTransferPace = 0;    // bytes per ms
    };

    // What sets one class's frame apart in the common computation.
    struct Frame {
        uint32_t baseLines;   // V0: lines of a frame without exposure stretch
        float lineFloor;      // µs: the sensor's own shortest line (fixed and width terms)
        uint32_t shutterMax;  // the shutter register's range
        int64_t shutterMin;
        int64_t shutterLead;  // lines from the exposure's end to the frame's: S = V - lead - n
        // Output lines per line of the frame's timing: the link's share of a line and
        // the pixel-rate floor are divided by it (sensor binning that reads two lines in one).
        float lineShare = 1;
        bool evenFrame = false;  // frame lengths in whole line pairs
        // µs of the exposure the sensor spends before its shutter line; at least 1 µs
        // of the exposure is left to count in lines.
        float exposureOffset = 0;
    };

    static Budget BudgetOf(const VRSCamera& cam);
    // Says the timing in the log, under sensor.
    static void Log(const VRSCamera& cam, const Result& t);
    // The whole timing of a sensor whose shutter register holds the exposure's first
    // line: the link's line time raised by the pixel rate, the class's floor, the
    // slack and the long-exposure rule; the frame stretched to the period; the
    // shutter kept at its minimum by lengthening the frame, never by cutting the exposure.
    static Result Compute(const VRSCamera& cam, const Frame& frame);
    // A line no shorter than the frame's slack spread over the shutter's range, so that
    // a frame longer than the exposure stays within it. Not for long exposures.
    static float SlackFloor(float lineTime, const Budget& budget, float shutterMax);
    // A line long enough that the longest frame reaches the long-exposure threshold.
    static float LongExposureFloor(float lineTime, const VRSCamera& cam);
    // Line clock units per line, rounded up, at most the FPGA's limit.
    static uint32_t LinePeriods(float lineTime, const VRSCamera& cam);
    // The exposure in lines of `line` µs, rounded half up, at least 1.
    static int64_t ExposureLines(float exposure, float line);

    // The frame timing fields of the camera.
    static void Publish(VRSCamera& cam, const Result& timing);
    // Pacing, sensor drive and exposure to the FPGA. Short exposures are the sensor's
    // shutter; long or triggered ones the FPGA's, with the shutter kept for triggered
    // frames when `shutterInTrigger`.
    static void Program(VRSCamera& cam, const Result& timing, bool shutterInTrigger);
};
