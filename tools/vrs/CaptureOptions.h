// The arguments of `vrs capture`.
#pragma once

#include <string>

#include "ImageSettings.h"

namespace vrs::cli {

struct CaptureOptions {
    std::string camera;
    ImageSettings image;
    int count = 1;
    std::string out;
    std::string preview;  // empty: none
};

}  // namespace vrs::cli
