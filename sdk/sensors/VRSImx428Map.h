// The register map the IMX428, the IMX429 and the IMX432 share, and what it fixes of
// their designs: the hold, the gain with its conversion-gain switch, the black level,
// the shutter, the window's start and size, and where the standby rows go in a start
// and a stop; and of the two that bin by 2 on the sensor, the sensor bin and readout
// mode registers. Each class brings its own programs, its readout values and timing,
// and what its start keeps to.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "VRSHoldSensor.h"
#include "VRSProductTable.h"
#include "VRSSensorRow.h"

struct VRSImx428Map {
    static constexpr uint16_t kRegWidth = 0x3124, kRegHeight = 0x3126;
    // Of the sensors that bin by 2.
    static constexpr uint16_t kRegBinMode = 0x303C;  // 2: sensor bin 2
    static constexpr uint16_t kRegReadoutMode = 0x3200;
    // The shutter (3 bytes) holds the exposure's first line.
    static constexpr uint32_t kShutterMax = 16777215;
    // µs of an exposure that its lines do not count.
    static constexpr float kExposureOffset = 4.997f;

    // What a class on this map brings of its own.
    struct Own {
        vrs::SensorClass sensorClass{};
        std::span<const VRSSensorRow> initProgram, start, stop;
        // The steps (sensor pixels) the start keeps to down, at bin 1..4.
        std::array<uint8_t, 4> stepY{8, 8, 24, 8};
        bool sensorBin2 = true;   // the sensor bins by 2, and its start counts its binned pixels
        bool keepWindow = false;  // the start moved back so that the window stays on the sensor
    };

    static constexpr VRSHoldSensor::Design Design(const Own& own) {
        return {
            .sensorClass = own.sensorClass,
            .hold = 0x3034,
            .streaming = {{}, own.start, 30, own.stop, {}},
            .initProgram = own.initProgram,
            .init = {VRSHoldSensor::InitOrder::FpgaResetFirst, {}},
            .gain = {.reg = 0x3514, .hcgReg = 0x3510},
            .offset = {.reg = 0x35C0},
            .start = {.regX = 0x3120,
                      .regY = 0x3122,
                      .stepX = {8, 8, 24, 8},
                      .stepY = own.stepY,
                      .inSensorBin = own.sensorBin2,
                      .keepWindow = own.keepWindow},
            .shutter = {.reg = 0x3240},
            .hardwareBin = own.sensorBin2 ? std::span<const int>(kSensorBins) : std::span<const int>(),
        };
    }

  private:
    static constexpr int kSensorBins[] = {2};
};
