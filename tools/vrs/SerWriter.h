// Records video as a SER file, the planetary imagers' format: a 178-byte header,
// the frames one after the other, then one UTC timestamp per frame. Frame count and
// timestamps are known only at the end, so the file must be seekable: it is written
// under a temporary name and appears whole once finished.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Frame.h"
#include "OutputFile.h"

namespace vrs::cli {

class SerWriter {
  public:
    struct Format {
        int width = 0;
        int height = 0;
        _VRSImageFormat format = VRS_RAW8;
        _VRSBayerPattern bayer = VRS_BAYER_MONO;  // of raw colour data
        std::string instrument;
        std::string observer;   // at most 40 characters are kept
        std::string telescope;  // at most 40 characters are kept
        std::chrono::system_clock::time_point start;
    };

    SerWriter(std::string path, OutputFile::Replace replace);

    // Refuses what cannot hold a SER file (a pipe, a device) and what open() would.
    static bool check(const std::string& path, OutputFile::Replace replace, std::string& error);
    bool open(const Format& format, std::string& error);
    bool add(const uint8_t* frame, std::chrono::system_clock::time_point t, std::string& error);
    // Writes the frame count and the timestamps and lets the file appear.
    bool finish(std::string& error);
    long frames() const { return long(timestamps_.size()); }

    // SER's ColorID of a frame format.
    static int32_t colourId(_VRSImageFormat format, _VRSBayerPattern bayer);
    // 100 ns ticks since 0001-01-01, as SER stores times.
    static int64_t ticks(std::chrono::system_clock::time_point t);

    static constexpr size_t kHeaderSize = 178;

  private:
    std::vector<uint8_t> header(int32_t frameCount) const;

    OutputFile file_;
    std::string path_;
    Format format_;
    size_t frameBytes_ = 0;
    std::vector<int64_t> timestamps_;
    std::vector<uint8_t> scratch_;
};

}  // namespace vrs::cli
