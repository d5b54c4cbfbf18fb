// The arguments of `vrs video`.
#pragma once

#include <string>

#include "ImageSettings.h"

namespace vrs::cli {

struct VideoOptions {
    std::string camera;
    ImageSettings image;
    double seconds = 0;
};

}  // namespace vrs::cli
