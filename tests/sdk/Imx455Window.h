// The IMX455 window a geometry request gives, computed from the request and the
// sensor's alignment rules alone, as the oracle for tests that read images back.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vrs::test {

// What a caller asks of the Merrow 455's geometry.
struct Request {
    int bin = 1;
    bool hardBin = false;
    int x = 0, y = 0, w = 9576, h = 6388;
};

// Where the sensor reads and what the caller gets, from the request alone: sizes
// clamped to the sensor and aligned (width to 4, height to 2), the start clamped so
// that the region fits and made even, bins the sensor can do done by it (bin 4 as 2 x 2)
// when hardware binning is on, and the sensor's horizontal window on 16-pixel steps
// (48 at bin 3; none at sensor bin 3, where the FPGA crops).
struct Window {
    unsigned hardBin, softBin;
    uint32_t width, height;     // output pixels
    uint32_t sensorX, sensorY;  // sensor pixels
    int startX, startY;         // output pixels: where the image starts
};

inline Window windowFor(const Request& r) {
    constexpr int64_t kWidth = 9576, kHeight = 6388;
    const int64_t b = r.bin;
    Window win{};
    win.hardBin = 1;
    win.softBin = unsigned(b);
    if (r.hardBin && (b == 2 || b == 3)) win.hardBin = unsigned(b), win.softBin = 1;
    if (r.hardBin && b == 4) win.hardBin = win.softBin = 2;
    const int64_t w = r.w * b > kWidth ? kWidth / b : r.w;
    const int64_t h = r.h * b > kHeight ? kHeight / b : r.h;
    win.width = uint32_t(std::max<int64_t>(4, w / 4 * 4));
    win.height = uint32_t(std::max<int64_t>(2, h / 2 * 2));
    int64_t x = r.x, y = r.y;
    if ((win.width + x) * b > kWidth) x = std::max<int64_t>(0, kWidth - win.width * b) / b;
    if ((win.height + y) * b > kHeight) y = std::max<int64_t>(0, kHeight - win.height * b) / b;
    x = x / 2 * 2;
    y = y / 2 * 2;
    const int64_t step = b == 3 ? 48 : 16;
    win.sensorX = uint32_t(win.hardBin == 3 ? b * x : b * x / step * step);
    win.sensorY = uint32_t(b * y);
    win.startX = int(win.sensorX / b);
    win.startY = int(y);
    return win;
}

}  // namespace vrs::test
