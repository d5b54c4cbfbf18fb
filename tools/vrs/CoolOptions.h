// The arguments of `vrs cool`.
#pragma once

#include <string>

namespace vrs::cli {

struct CoolOptions {
    std::string camera;
    double targetCelsius = 0;
    bool wait = false;          // end once the sensor has settled at the target
    double timeoutSeconds = 0;  // give up waiting, or end the regulation, after this long; 0: never
    bool clamp = false;
};

}  // namespace vrs::cli
