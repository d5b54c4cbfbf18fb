// The members of a camera's properties in the --json output of `vrs list` and
// `vrs info`, so that both describe a camera with the same names.
#pragma once

#include "JsonWriter.h"
#include "VRSApi.h"

namespace vrs::cli {

class CameraJson {
  public:
    static void properties(JsonWriter& json, const _VRSCameraProperties& p);
};

}  // namespace vrs::cli
