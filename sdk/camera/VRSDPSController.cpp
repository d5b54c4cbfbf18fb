#include "VRSDPSController.h"

#include <cstring>

void VRSDPSController::DoMakeDark(const unsigned char* frame, unsigned char* dark, unsigned len) {
    if (!makingDark || !frame || !dark) return;
    ++darkFrameCount;
    const unsigned pixels = len / 2;
    uint64_t sum = 0;
    for (unsigned i = 0; i < pixels; ++i) {
        uint16_t f, d;
        std::memcpy(&f, frame + 2 * i, 2);
        std::memcpy(&d, dark + 2 * i, 2);
        uint32_t v = f / uint32_t(darkFrames) + d;
        if (v > 65535) v = 65535;
        const uint16_t out = uint16_t(v);
        std::memcpy(dark + 2 * i, &out, 2);
        sum += v;
    }
    darkMean = pixels ? int32_t(sum / pixels) : 0;
    if (darkFrameCount >= darkFrames) {
        darkFrameCount = 0;
        makingDark = 0;
    }
}
