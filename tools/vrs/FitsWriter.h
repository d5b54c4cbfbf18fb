// Writes one frame as a FITS file: 8-bit data as BITPIX 8, 16-bit as BITPIX 16 with
// BZERO 32768, RGB24 as a cube of three planes R, G, B. Rows are stored top row first,
// and ROWORDER says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Frame.h"
#include "OutputFile.h"
#include "UserKey.h"

namespace vrs::cli {

class FitsWriter {
  public:
    struct Keys {
        double exposureSeconds = 0;
        std::chrono::system_clock::time_point start;  // of the exposure
        std::string instrument;
        std::string imageType = "Light Frame";
        int bin = 1;
        double pixelSizeUm = 0;  // unbinned
        std::optional<long> gain;
        std::optional<double> electronsPerAdu;  // at `gain`
        std::optional<long> offset;
        int startX = 0;  // binned pixels
        int startY = 0;
        std::optional<double> sensorTemperature;  // at the start of the exposure
        std::optional<double> setTemperature;     // only while the cooler regulates
        std::optional<std::string> bayerPattern;  // only for raw colour data
        std::optional<std::string> cameraSerial;
        std::optional<std::string> readMode;  // the sensor mode's name, on cameras that have modes
        std::optional<std::string> flip;      // NONE, HORIZONTAL, VERTICAL or BOTH
        std::vector<UserKey> userKeys;
    };

    // The whole file in memory.
    static bool encode(const Frame& frame, const Keys& keys, std::vector<uint8_t>& bytes, std::string& error);
    // On failure no file is left under `path`.
    static bool write(const std::string& path, const Frame& frame, const Keys& keys, std::string& error,
                      OutputFile::Replace replace = OutputFile::Replace::Allowed);

    // The keys a user cannot set: those of the FITS structure and those written above.
    static bool writesItself(std::string_view name);
    // "2026-12-22T17:56:32.123", UTC.
    static std::string isoTimestamp(std::chrono::system_clock::time_point t);
    // The modified Julian date: days since 1858-11-17 00:00 UTC.
    static double modifiedJulianDate(std::chrono::system_clock::time_point t);
    // "Light" for "Light Frame", as FRAME holds the type beside IMAGETYP.
    static std::string frameOf(const std::string& imageType);
    // "Light Frame" for "light", and so on for dark, flat and bias; nullopt otherwise.
    static std::optional<std::string> imageTypeOf(const std::string& frameKind);
    // "vrs 3.10.0".
    static std::string software();
};

}  // namespace vrs::cli
