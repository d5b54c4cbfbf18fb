// Register set-up data of the IMX585 sensor, as the camera maker supplies it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "VRSSensorRow.h"

namespace imx585 {

inline constexpr size_t kInitRows = 218;
// The sensor after reset: written once by CamInit, no pauses.
extern const VRSSensorRow kInitProgram[kInitRows];

// Written after the program: the sensor's interface and clock set-up.
extern const VRSSensorRow kInitTail[5];

// Readout mode: one value per register for each of five readouts.
enum ReadoutSet : size_t { kHdrBin2, kHdrBin1, kBin2, kBin1Wide, kBin1Narrow, kReadoutSets };
inline constexpr size_t kReadoutRows = 15;
extern const uint16_t kReadoutRegisters[kReadoutRows];
extern const uint8_t kReadoutValues[kReadoutRows][kReadoutSets];

// Streaming: the standby register written after the controller starts and after the FPGA stops.
extern const VRSSensorRow kStart[1];
extern const VRSSensorRow kStop[1];

}  // namespace imx585
