// The arguments of `vrs video`.
#pragma once

#include <string>

#include "ImageSettings.h"
#include "OutputFile.h"

namespace vrs::cli {

struct VideoOptions {
    std::string camera;
    ImageSettings image;
    double seconds = 0;
    std::string out;  // a SER file; empty: the frames are counted, not kept
    OutputFile::Replace replace = OutputFile::Replace::Refused;
    std::string observer;   // SER's Observer field; empty: none
    std::string telescope;  // SER's Telescope field
};

}  // namespace vrs::cli
