#include "CVarenstar.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr int kReadTimeoutMs = 500;

}  // namespace

int CVarenstar::startCapture(double seconds) {
    abortRequested = false;
    _VRSCameraState state = VRS_STATE_CLOSED;
    if (VRSGetCameraState(sdkCameraId, &state) != VRS_OK) return PLUGIN_ERR_COMMAND;
    if (state != VRS_STATE_OPENED) return PLUGIN_ERR_NOT_IDLE;

    const double length = std::min(exposureMax, std::max(exposureMin, seconds));
    _VRSConfigValue value{};
    value.floatValue = length;
    if (VRSSetConfig(sdkCameraId, VRS_EXP_SEC, value, VRS_FALSE) != VRS_OK) return PLUGIN_ERR_COMMAND;

    const _VRSErrorCode started = VRSStartExposure(sdkCameraId, VRS_TRUE);
    exposureDuration = length;
    gettimeofday(&exposureStart, nullptr);
    return started == VRS_OK ? PLUGIN_OK : PLUGIN_ERR_COMMAND;
}

int CVarenstar::abortCapture() {
    abortRequested = true;
    return VRSStopExposure(sdkCameraId);
}

bool CVarenstar::isFrameAvailable() {
    timeval now{};
    gettimeofday(&now, nullptr);
    const float elapsed =
        float(now.tv_usec - exposureStart.tv_usec) * 0.000001f + float(now.tv_sec - exposureStart.tv_sec);
    if (exposureDuration > elapsed) return false;
    if (abortRequested) return true;

    _VRSCameraState state = VRS_STATE_CLOSED;
    VRSGetCameraState(sdkCameraId, &state);
    _VRSBool ready = VRS_FALSE;
    if (VRSImageReady(sdkCameraId, &ready) != VRS_OK || ready != VRS_TRUE) return false;
    VRSStopExposure(sdkCameraId);
    return true;
}

int CVarenstar::getCameraState(int& exposing) {
    _VRSCameraState state = VRS_STATE_CLOSED;
    exposing = VRSGetCameraState(sdkCameraId, &state) == VRS_OK && state == VRS_STATE_EXPOSING ? 1 : 0;
    return exposing;
}

bool CVarenstar::readFrame(unsigned char* target, long size) {
    if (VRSGetImageData(sdkCameraId, target, size, kReadTimeoutMs) == VRS_OK) return true;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // resumes after a signal by itself
    std::this_thread::yield();
    return VRSGetImageData(sdkCameraId, target, size, kReadTimeoutMs) == VRS_OK;
}

int CVarenstar::getFrame(int rows, int pitch, unsigned char* buffer) {
    if (!buffer || rows <= 0 || pitch <= 0) return PLUGIN_ERR_NO_BUFFER;
    // The camera's region as it is now: the frame in the ring was read with it.
    vrs::client::Region read;
    if (getROI(read.x, read.y, read.width, read.height) != PLUGIN_OK || subframe.width <= 0 ||
        subframe.height <= 0 || !read.contains(subframe)) {
        VRSStopExposure(sdkCameraId);
        return PLUGIN_ERR_READ_FAILED;
    }

    const size_t pixelBytes = size_t(getBitDepth() / 8);
    const size_t frameBytes = size_t(read.width) * size_t(read.height) * pixelBytes;
    const size_t rowBytes = size_t(subframe.width) * pixelBytes;
    // The SDK delivers packed rows of the region it read: only a host buffer laid out
    // the same way, with room for every row, can take them directly.
    const bool direct = read == subframe && size_t(pitch) == rowBytes && rows >= subframe.height;
    std::vector<unsigned char> scratch;
    if (!direct) {
        try {
            scratch.resize(frameBytes);
        } catch (const std::bad_alloc&) {
            VRSStopExposure(sdkCameraId);
            return PLUGIN_ERR_READ_FAILED;
        }
    }
    unsigned char* target = direct ? buffer : scratch.data();
    if (!readFrame(target, long(frameBytes))) {
        VRSStopExposure(sdkCameraId);
        return PLUGIN_ERR_READ_FAILED;
    }
    if (direct) return PLUGIN_OK;

    // After the pipeline, flips included: the host's numbers name sensor pixels.
    vrs::client::ExactRegion::crop(target, read, subframe, int(pixelBytes), flippedHorizontally(),
                                   flippedVertically());

    const int copyRows = std::min(rows, subframe.height);
    const size_t copyBytes = std::min(rowBytes, size_t(pitch));
    for (int r = 0; r < copyRows; ++r)
        std::memcpy(buffer + size_t(r) * size_t(pitch), scratch.data() + size_t(r) * rowBytes, copyBytes);
    return PLUGIN_OK;
}

int CVarenstar::setBinSize(int bin) {
    currentBin = bin;
    const _VRSErrorCode result = VRSSetImageBin(sdkCameraId, bin);
    // The camera carried its region over to the new bin: that is the subframe until
    // the host sets one.
    getROI(roiX, roiY, roiWidth, roiHeight);
    subframe = {roiX, roiY, roiWidth, roiHeight};
    return result == VRS_OK ? PLUGIN_OK : PLUGIN_ERR_COMMAND;
}

int CVarenstar::getBinFromIndex(int index) const {
    if (connected && index >= 0 && index < binCount && index < 8) return bins[index];
    return 1;
}

bool CVarenstar::isBinSupported(int bin) const {
    return std::find(std::begin(bins), std::end(bins), bin) != std::end(bins);
}

int CVarenstar::programRegion(const vrs::client::Region& wanted) {
    // The camera's bin, not currentBin: a refused factor stays in the latter.
    int bin = 1;
    if (VRSGetImageBin(sdkCameraId, &bin) != VRS_OK || bin < 1) return PLUGIN_ERR_COMMAND;
    const vrs::client::Region before = subframe;
    const auto p = vrs::client::ExactRegion::program(sdkCameraId, wanted, properties.maxWidth / bin,
                                                     properties.maxHeight / bin);
    subframeBounds = p.bounds;
    roiX = p.read.x;
    roiY = p.read.y;
    roiWidth = p.read.width;
    roiHeight = p.read.height;
    if (p.outcome == vrs::client::ExactRegion::Outcome::Ok) {
        subframe = wanted;
        return PLUGIN_OK;
    }
    // The camera is left reading the previous subframe.
    if (before.width > 0 && before.height > 0 &&
        p.outcome == vrs::client::ExactRegion::Outcome::BeyondSensor) {
        const auto again = vrs::client::ExactRegion::program(sdkCameraId, before, properties.maxWidth / bin,
                                                             properties.maxHeight / bin);
        if (again.outcome == vrs::client::ExactRegion::Outcome::Ok) {
            roiX = again.read.x;
            roiY = again.read.y;
            roiWidth = again.read.width;
            roiHeight = again.read.height;
        } else {
            subframe = p.read;
        }
    }
    return PLUGIN_ERR_COMMAND;
}

int CVarenstar::setROI(int x, int y, int width, int height) {
    return programRegion({x, y, width, height});
}

int CVarenstar::getROI(int& x, int& y, int& width, int& height) {
    if (VRSGetImageSize(sdkCameraId, &width, &height) != VRS_OK) return PLUGIN_ERR_COMMAND;
    if (VRSGetImageStartPos(sdkCameraId, &x, &y) != VRS_OK) return PLUGIN_ERR_COMMAND;
    return PLUGIN_OK;
}

int CVarenstar::clearROI() {
    // A refused bin factor stays in currentBin; it must not divide by zero here.
    const int bin = std::max(currentBin, 1);
    if (VRSSetImageSize(sdkCameraId, properties.maxWidth / bin, properties.maxHeight / bin) != VRS_OK)
        return PLUGIN_ERR_COMMAND;
    if (VRSSetImageStartPos(sdkCameraId, 0, 0) != VRS_OK) return PLUGIN_ERR_COMMAND;
    if (getROI(roiX, roiY, roiWidth, roiHeight) != PLUGIN_OK) return PLUGIN_ERR_COMMAND;
    subframe = subframeBounds = {roiX, roiY, roiWidth, roiHeight};
    return PLUGIN_OK;
}

int CVarenstar::getExposureMinMax(double& min, double& max) {
    _VRSConfigValue value{}, lo{}, hi{};
    _VRSBool isAuto = VRS_FALSE;
    if (getConfigValue(VRS_EXP_SEC, value, lo, hi, isAuto) != 0) return VALUE_NOT_AVAILABLE;
    min = lo.floatValue;
    max = hi.floatValue;
    return 0;
}
