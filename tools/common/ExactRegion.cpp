#include "ExactRegion.h"

#include <algorithm>
#include <cstring>

namespace vrs::client {

namespace {

int roundUp(int value, int step) {
    return (value + step - 1) / step * step;
}

// The camera's geometry after a change: it aligns and clamps rather than refusing.
_VRSErrorCode readBack(int id, Region& r) {
    if (const _VRSErrorCode rc = VRSGetImageStartPos(id, &r.x, &r.y); rc != VRS_OK) return rc;
    return VRSGetImageSize(id, &r.width, &r.height);
}

_VRSErrorCode setRegion(int id, int x, int y, int width, int height, Region& read) {
    // The size first: a size change centres the region.
    if (const _VRSErrorCode rc = VRSSetImageSize(id, width, height); rc != VRS_OK) return rc;
    if (const _VRSErrorCode rc = VRSSetImageStartPos(id, x, y); rc != VRS_OK) return rc;
    return readBack(id, read);
}

}  // namespace

ExactRegion::Programmed ExactRegion::program(int id, const Region& wanted, int sensorWidth,
                                             int sensorHeight) {
    Programmed p;
    const auto failed = [&p](_VRSErrorCode rc) {
        p.outcome = Outcome::CameraFailed;
        p.failure = rc;
        return p;
    };
    // All the camera reads at this bin: its sizes come in steps, so the sensor's last
    // binned columns or rows may be out of its reach.
    if (const _VRSErrorCode rc =
            setRegion(id, 0, 0, std::max(1, sensorWidth), std::max(1, sensorHeight), p.bounds);
        rc != VRS_OK)
        return failed(rc);
    p.bounds.x = p.bounds.y = 0;
    if (wanted.width < 1 || wanted.height < 1 || !p.bounds.contains(wanted)) {
        p.read = p.bounds;
        p.outcome = Outcome::BeyondSensor;
        return p;
    }

    // The camera moves the start down to its alignment, and back from the far edge
    // when the region would cross it; each miss grows the size by what was lost.
    int width = std::min(p.bounds.width, roundUp(wanted.width, 4));
    int height = std::min(p.bounds.height, roundUp(wanted.height, 2));
    for (;;) {
        if (const _VRSErrorCode rc = setRegion(id, wanted.x, wanted.y, width, height, p.read); rc != VRS_OK)
            return failed(rc);
        if (p.read.contains(wanted)) {
            p.outcome = Outcome::Ok;
            return p;
        }
        const int wider =
            std::min(p.bounds.width, roundUp(wanted.x + wanted.width - std::min(p.read.x, wanted.x), 4));
        const int taller =
            std::min(p.bounds.height, roundUp(wanted.y + wanted.height - std::min(p.read.y, wanted.y), 2));
        // No larger size to try: the camera cannot place a region over the request.
        if (wider <= p.read.width && taller <= p.read.height) {
            if (width == p.bounds.width && height == p.bounds.height)
                return failed(VRS_ERROR_OPERATION_FAILED);
            width = p.bounds.width;
            height = p.bounds.height;
            continue;
        }
        width = std::max(width, wider);
        height = std::max(height, taller);
    }
}

void ExactRegion::cutOrigin(const Region& read, const Region& wanted, bool flipH, bool flipV, int& column,
                            int& row) {
    column = wanted.x - read.x;
    row = wanted.y - read.y;
    if (flipH) column = read.width - column - wanted.width;
    if (flipV) row = read.height - row - wanted.height;
}

void ExactRegion::crop(uint8_t* frame, const Region& read, const Region& wanted, int bytesPerPixel,
                       bool flipH, bool flipV) {
    if (read == wanted) return;
    int column = 0, row = 0;
    cutOrigin(read, wanted, flipH, flipV, column, row);
    const size_t pixel = size_t(bytesPerPixel);
    const size_t rowBytes = size_t(wanted.width) * pixel;
    // Every row moves towards the start, never past a row still to be moved.
    for (int r = 0; r < wanted.height; ++r)
        std::memmove(frame + size_t(r) * rowBytes,
                     frame + (size_t(row + r) * size_t(read.width) + size_t(column)) * pixel, rowBytes);
}

}  // namespace vrs::client
