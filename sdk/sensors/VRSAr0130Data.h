// Register facts of the AR0130 sensor: the addresses and values the driver programs.
// Its set-up program, as the camera maker supplies it, is data (data/ar0130).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ar0130 {

// Window and timing of one register context.
struct Context {
    uint16_t rowStart, colStart, rowEnd, colEnd, frameLength, coarseIntegration;
};
inline constexpr Context kContextA{0x3002, 0x3004, 0x3006, 0x3008, 0x300A, 0x3012};
inline constexpr Context kContextB{0x308C, 0x308A, 0x3090, 0x308E, 0x30AA, 0x3016};

inline constexpr uint16_t kRegLineLength = 0x300C;
inline constexpr uint16_t kRegFineIntegration = 0x3014;
inline constexpr uint16_t kRegFineIntegrationB = 0x3018;
inline constexpr uint16_t kRegResetStream = 0x301A;
inline constexpr uint16_t kRegPedestal = 0x301E;
inline constexpr uint16_t kRegFrameStatus = 0x303C;
inline constexpr uint16_t kRegFineGain = 0x305E;
inline constexpr uint16_t kRegFineGainB = 0x30C4;
inline constexpr uint16_t kRegDatapath = 0x306E;
inline constexpr uint16_t kRegContextSwitch = 0x30B0;
inline constexpr uint16_t kRegGainBoost = 0x3EE4;

// 0x301A: streaming, waiting for the trigger of a long exposure, stopped.
inline constexpr uint16_t kStreamVideo = 0x10CE, kStreamTriggered = 0x11C8, kStreamStop = 0x10C8;
inline constexpr uint8_t kStatusStandby = 0x02;  // first byte of 0x303C

// 0x30B0: the base word for each clock, then the context and column gain fields.
inline constexpr uint16_t kSwitchFastClock = 0x1000, kSwitchSlowClock = 0x5000;
inline constexpr uint16_t kSwitchSlowClockBit = 0x4000, kSwitchContextB = 0x2000;

inline constexpr uint16_t kBoostOn = 0xD308, kBoostOff = 0xD208;
inline constexpr uint16_t kDatapathColour = 0x9E10, kDatapathMono = 0x9E00;

// Clock periods in µs, and the shortest line in clock periods.
inline constexpr float kFastClock = 0.011111111f, kSlowClock = 0.04f;
inline constexpr uint16_t kMinLineLength = 1390;
// Exposures above this many µs run on the slow clock.
inline constexpr uint64_t kSlowClockAbove = 100000;
// Integration lines at most.
inline constexpr uint16_t kMaxIntegration = 65530;
// A long exposure's frame: lines enough for this many µs, and the period it reports.
inline constexpr float kLongFrameSpan = 400000.0f;
inline constexpr uint32_t kLongFramePeriod = 300000;

// The coarse gain stages, highest first: from `atLeast` (linear) the stage divides
// the gain by `factor`; the code's high byte is the column gain, its low byte the boost.
struct GainStage {
    float atLeast, factor;
    uint16_t code;
};
inline constexpr GainStage kGainStages[] = {
    {10.0f, 10.0f, 0x301}, {8.0f, 8.0f, 0x300}, {5.0f, 5.0f, 0x201},   {4.0f, 4.0f, 0x200},
    {2.5f, 2.5f, 0x101},   {2.0f, 2.0f, 0x100}, {1.25f, 1.25f, 0x001},
};
// The fine gain counts 1/32 steps; this code stands for any factor of 8 or more.
inline constexpr uint8_t kFineGainMax = 0xFF;

}  // namespace ar0130
