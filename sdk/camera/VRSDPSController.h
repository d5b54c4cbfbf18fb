// Dead-pixel suppression: averages dark frames and, later, builds and applies the
// camera's dead-pixel table.
#pragma once

#include <cstdint>

class VRSDPSController {
  public:
    void SetMakeDark(bool on, int frames) {
        makingDark = on;
        darkFrames = frames > 0 ? frames : 5;
        darkFrameCount = 0;
    }
    bool IsMakingDark() const { return makingDark; }
    // Adds one 16-bit frame of `len` bytes into the running average in `dark`.
    void DoMakeDark(const unsigned char* frame, unsigned char* dark, unsigned len);

    uint8_t makingDark = 0;
    int32_t darkFrames = 1;
    int32_t darkFrameCount = 0;
    int32_t darkMean = 0;
};
