// The phases of a camera's working life that a host can catch it in, as the camera
// sees them from the requests it gets: a program opening it (claiming its interface,
// which a listing that reads its identity does not), programming
// the sensor, exposing (the stream switched on), holding a long exposure (the sensor
// put to sleep while the FPGA times it), streaming video (three frames sent in one
// run of the stream), and cooling (the cooler driven).
#pragma once

#include <optional>
#include <string_view>

namespace vrs::sim {

enum class CameraPhase : unsigned { Open, Init, Exposure, LongExposure, Video, Cooling };

inline constexpr CameraPhase kCameraPhases[] = {CameraPhase::Open,     CameraPhase::Init,
                                                CameraPhase::Exposure, CameraPhase::LongExposure,
                                                CameraPhase::Video,    CameraPhase::Cooling};

// "open", "init", "exposure", "long-exposure", "video", "cooling".
std::string_view phaseName(CameraPhase phase);
std::optional<CameraPhase> phaseNamed(std::string_view name);

}  // namespace vrs::sim
