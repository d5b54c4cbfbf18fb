// A client's region of any position and size on a camera that reads only aligned
// regions. The camera is set to read the smallest region it can that holds the
// request, and the request is cut out of every frame it delivers, so the client's
// numbers describe the pixels it hands on. All positions and sizes are in binned
// pixels, as the public geometry calls count them.
#pragma once

#include <cstdint>

#include "VRSApi.h"

namespace vrs::client {

struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(const Region& r) const {
        return r.x >= x && r.y >= y && r.x + r.width <= x + width && r.y + r.height <= y + height;
    }
    bool operator==(const Region&) const = default;
};

class ExactRegion {
  public:
    enum class Outcome {
        Ok,
        BeyondSensor,  // `bounds` says what the camera can read at this bin
        CameraFailed,  // `failure` names the call's result
    };
    struct Programmed {
        Outcome outcome = Outcome::CameraFailed;
        Region read;    // what the camera reads and delivers
        Region bounds;  // all the camera can read at the present bin
        _VRSErrorCode failure = VRS_OK;
    };

    // Programs the camera for `wanted`; the size and start are changed even when the
    // request is refused. `sensorWidth` and `sensorHeight` are the sensor's, in
    // binned pixels (the unbinned size divided by the bin).
    static Programmed program(int cameraId, const Region& wanted, int sensorWidth, int sensorHeight);

    // Where `wanted` begins in a frame of `read` as delivered, after the camera's flips.
    static void cutOrigin(const Region& read, const Region& wanted, bool flipH, bool flipV, int& column,
                          int& row);

    // Cuts `wanted` out of a frame of `read` in place: its rows end up packed at the
    // start of `frame`.
    static void crop(uint8_t* frame, const Region& read, const Region& wanted, int bytesPerPixel, bool flipH,
                     bool flipV);
};

}  // namespace vrs::client
