// Writes one frame as a FITS file: 8-bit data as BITPIX 8, 16-bit as BITPIX 16 with
// BZERO 32768, RGB24 as a cube of three planes R, G, B. Rows are stored top row first
// (ROWORDER tells readers so for raw colour data).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "Frame.h"

namespace vrs::cli {

class FitsWriter {
  public:
    struct Keys {
        double exposureSeconds = 0;
        std::chrono::system_clock::time_point start;  // of the exposure
        std::string instrument;
        int bin = 1;
        double pixelSizeUm = 0;  // unbinned
        std::optional<long> gain;
        std::optional<long> offset;
        int startX = 0;  // binned pixels
        int startY = 0;
        std::optional<double> sensorTemperature;
        std::optional<std::string> bayerPattern;  // only for raw colour data
    };

    // Writes atomically: on failure no file is left under `path`.
    static bool write(const std::string& path, const Frame& frame, const Keys& keys, std::string& error);

    // "2026-12-22T17:56:32.123", UTC.
    static std::string isoTimestamp(std::chrono::system_clock::time_point t);
    // "RGGB" for VRS_BAYER_RG and so on; nullopt for mono.
    static std::optional<std::string> bayerName(_VRSBayerPattern pattern);
};

}  // namespace vrs::cli
