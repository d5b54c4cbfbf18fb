// A dead-pixel table read from the camera's flash, whatever it holds: the parsed
// positions ascend, each once, inside the sensor, and correcting a frame with them
// stays inside the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VRSDPSController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const uint32_t count = uint32_t(data[2]) * 16;
    const bool colour = data[3] & 1, wide = data[3] & 2;
    const std::vector<uint32_t> positions =
        VRSDPSController::ParseTable(data + 4, uint32_t(size - 4), width, height, count);
    if (positions.size() > count) std::abort();
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] >= width * height || (i && positions[i] <= positions[i - 1])) std::abort();
    std::vector<uint16_t> frame16(size_t(width) * height, 1000);
    std::vector<uint8_t> frame8(size_t(width) * height, 100);
    if (wide)
        FixDeadPixByDeadPixelPosTemplate(frame16.data(), width, height, colour, positions.data(),
                                         uint32_t(positions.size()), true, 12);
    else
        FixDeadPixByDeadPixelPosTemplate(frame8.data(), width, height, colour, positions.data(),
                                         uint32_t(positions.size()), false, 8);
    return 0;
}
