// The arguments of `vrs cool`.
#pragma once

#include <string>

namespace vrs::cli {

struct CoolOptions {
    std::string camera;
    double targetCelsius = 0;
    bool wait = false;  // end once the sensor has settled at the target
    bool clamp = false;
};

}  // namespace vrs::cli
