/*
 * Turns phases into text names and back; the reverse search compares against the switch's own
 * spellings, so both directions agree.
 */
#include "CameraPhase.h"

namespace vrs::sim {

std::string_view phaseName(CameraPhase phase) {
    switch (phase) {
        case CameraPhase::Open:
            return "open";
        case CameraPhase::Init:
            return "init";
        case CameraPhase::Exposure:
            return "exposure";
        case CameraPhase::LongExposure:
            return "long-exposure";
        case CameraPhase::Video:
            return "video";
        case CameraPhase::Cooling:
            return "cooling";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

std::optional<CameraPhase> phaseNamed(std::string_view name) {
    // A phase left out of kCameraPhases would have a name but never parse.
    for (const CameraPhase p : kCameraPhases)
        if (phaseName(p) == name) return p;
    return std::nullopt;
}

}  // namespace vrs::sim
