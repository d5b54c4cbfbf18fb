/*
 * Runs one exposure from start to finish against a camera driver and returns the pixels with the
 * outcome. Geometry is settled first, because the same width and height set the subframe, size the
 * buffer and drive the readout. A failing step stores its code and name in the outcome and ends
 * the run. The calling thread is blocked throughout.
 */
#include "HostExposure.h"

#include <chrono>
#include <cstring>
#include <thread>

uint16_t ExposedFrame::pixel(int col, int row) const {
    // With pitch 210 and two bytes per pixel, column 3 of row 2 starts at 2 * 210 + 3 * 2 = 426.
    const uint8_t* p = memory.data() + size_t(row) * size_t(pitch) + size_t(col) * size_t(bytesPerPixel);
    if (bytesPerPixel == 1) return *p;
    uint16_t v;
    // Copying avoids a misaligned read, since an odd pitch can put a sample at an odd address.
    // Bytes are taken in the machine's own order.
    std::memcpy(&v, p, 2);
    return v;
}

ExposureOutcome takeExposure(CameraDriverInterface& camera, SubframeInterface* subframe,
                             CameraDependentSettingInterface* extended, const ExposureRequest& request) {
    ExposureOutcome out;
    const auto failed = [&](int result, const char* where) {
        if (result == 0) return false;
        out.result = result;
        out.where = where;
        return true;
    };
    int width = 0, height = 0, readouts = 0;
    if (failed(camera.CCGetChipSize(0, CCD::Imager, request.bin, request.bin, false, width, height, readouts),
               "CCGetChipSize"))
        return out;
    int x = 0, y = 0;
    // A list of any other length is ignored and the full frame is taken.
    if (request.subframe && request.subframe->size() == 4) {
        x = (*request.subframe)[0];
        y = (*request.subframe)[1];
        width = (*request.subframe)[2];
        height = (*request.subframe)[3];
    }
    // The corner form is inclusive: x 10 with width 100 gives right edge 109.
    const int set = subframe
                        ? subframe->CCSetBinnedSubFrame3(0, CCD::Imager, x, y, width, height)
                        : camera.CCSetBinnedSubFrame(0, CCD::Imager, x, y, x + width - 1, y + height - 1);
    if (failed(set, "CCSetBinnedSubFrame")) return out;

    const int started =
        request.preset && extended
            ? extended->CCStartExposureAdditionalArgInterface(0, CCD::Imager, request.seconds, false,
                                                              request.pictureType, false, *request.preset)
            : camera.CCStartExposure(0, CCD::Imager, request.seconds, false, request.pictureType, false);
    if (failed(started, "CCStartExposure")) return out;

    bool complete = false;
    while (!complete) {
        unsigned status = 0;
        if (failed(camera.CCIsExposureComplete(0, CCD::Imager, complete, status), "CCIsExposureComplete")) {
            // The exposure is ended as aborted, and its result is dropped so that the poll's error
            // is the one reported.
            camera.CCEndExposure(0, CCD::Imager, true, false);
            return out;
        }
        if (!complete) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the host's poll period
    }
    if (failed(camera.CCEndExposure(0, CCD::Imager, false, false), "CCEndExposure")) return out;

    unsigned long range = 0;
    camera.CCGetFullDynamicRange(0, CCD::Imager, range);
    ExposedFrame& f = out.frame;
    f.width = width;
    f.height = height;
    f.x = x;
    f.y = y;
    // A range of 256 still fits one byte; 65536 needs two.
    f.bytesPerPixel = range > 256 ? 2 : 1;
    // Width 100 at two bytes plus padding 10 gives a pitch of 210.
    f.pitch = width * f.bytesPerPixel + request.padding;
    f.memory.assign(size_t(f.pitch) * size_t(height), 0);
    // A failed readout still returns the frame, so callers must check `result` before using the
    // pixels.
    failed(camera.CCReadoutImage(0, CCD::Imager, width, height, f.pitch, f.memory.data()), "CCReadoutImage");
    return out;
}
