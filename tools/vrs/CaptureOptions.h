// The arguments of `vrs capture`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ImageSettings.h"
#include "OutputFile.h"
#include "UserKey.h"

namespace vrs::cli {

struct CaptureOptions {
    std::string camera;
    ImageSettings image;
    int count = 1;
    double intervalSeconds = 0;  // between the starts of exposures; 0: one after the other
    std::string out;
    std::string preview;  // empty: none
    OutputFile::Replace replace = OutputFile::Replace::Refused;
    std::string frameKind = "light";
    std::vector<UserKey> keys;
    std::optional<double> coolTarget;  // C; unset: the cooler stays off
    bool trigger = false;              // each exposure armed, begun by the trigger input
};

}  // namespace vrs::cli
