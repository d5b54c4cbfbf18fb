// One exposure the way the host takes it: chip size (which selects the bin), the
// subframe, start, completion polls, end, and the readout row by row at the host's
// pitch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "x2/CameraDependentSettingInterface.h"
#include "x2/CameraDriverInterface.h"
#include "x2/SubframeInterface.h"

struct ExposureRequest {
    double seconds = 0.01;
    int bin = 1;
    // x, y, width, height in binned pixels; none: the whole binned chip.
    std::optional<std::vector<int>> subframe;
    std::optional<int> preset;  // index into the extended readout list
    int pictureType = 1;        // light
    // Extra bytes at the end of each row of the host's buffer.
    int padding = 0;
};

struct ExposedFrame {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int bytesPerPixel = 2;
    int pitch = 0;
    std::vector<uint8_t> memory;  // height rows of `pitch` bytes

    uint16_t pixel(int col, int row) const;
};

struct ExposureOutcome {
    int result = 0;     // the first host result that was not 0
    std::string where;  // the call that gave it
    ExposedFrame frame;
};

ExposureOutcome takeExposure(CameraDriverInterface& camera, SubframeInterface* subframe,
                             CameraDependentSettingInterface* extended, const ExposureRequest& request);
