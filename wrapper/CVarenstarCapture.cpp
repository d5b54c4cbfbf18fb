#include "CVarenstar.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

// Applies to each of the two tries in `readFrame`; with the 1 s pause between them, a failing read
// takes about 2 s.
constexpr int kReadTimeoutMs = 500;

}  // namespace

int CVarenstar::startCapture(double seconds) {
    abortRequested = false;
    _VRSCameraState state = VRS_STATE_CLOSED;
    if (VRSGetCameraState(sdkCameraId, &state) != VRS_OK) return PluginCode(PluginResult::CommandFailed);
    if (state != VRS_STATE_OPENED) return PluginCode(PluginResult::NotIdle);

    const double length = std::min(exposureMax, std::max(exposureMin, seconds));
    _VRSConfigValue value{};
    value.floatValue = length;
    if (VRSSetConfig(sdkCameraId, VRS_EXP_SEC, value, VRS_FALSE) != VRS_OK)
        return PluginCode(PluginResult::CommandFailed);

    const _VRSErrorCode started = VRSStartExposure(sdkCameraId, VRS_TRUE);
    exposureDuration = length;
    gettimeofday(&exposureStart, nullptr);
    return PluginCode(commandResult(started));
}

_VRSErrorCode CVarenstar::abortCapture() {
    abortRequested = true;
    return VRSStopExposure(sdkCameraId);
}

bool CVarenstar::isFrameAvailable() {
    timeval now{};
    gettimeofday(&now, nullptr);
    // The differences are taken before converting to float, which could not hold a full epoch time
    // to the microsecond. A negative microsecond part is fine: from 10.9 s to 12.1 s gives -0.8 +
    // 2 = 1.2.
    const float elapsed =
        float(now.tv_usec - exposureStart.tv_usec) * 0.000001f + float(now.tv_sec - exposureStart.tv_sec);
    // Until the exposure time has passed the answer is known, so polling costs no SDK call.
    if (exposureDuration > elapsed) return false;
    // After an abort the readiness poll is skipped, so a waiting host is not held up by an image
    // that may never come.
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
    // A first failure is not final: the frame may merely be late, so one more try follows after a
    // pause.
    if (VRSGetImageData(sdkCameraId, target, size, kReadTimeoutMs) == VRS_OK) return true;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // resumes after a signal by itself
    std::this_thread::yield();
    return VRSGetImageData(sdkCameraId, target, size, kReadTimeoutMs) == VRS_OK;
}

int CVarenstar::getFrame(int rows, int pitch, unsigned char* buffer) {
    if (!buffer || rows <= 0 || pitch <= 0) return PluginCode(PluginResult::NoBuffer);
    // The camera's region as it is now: the frame in the ring was read with it.
    vrs::client::Region read;
    if (readRegion(read.x, read.y, read.width, read.height) != PluginResult::Ok || subframe.width <= 0 ||
        subframe.height <= 0 || !read.contains(subframe)) {
        VRSStopExposure(sdkCameraId);
        return PluginCode(PluginResult::ReadFailed);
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
            return PluginCode(PluginResult::ReadFailed);
        }
    }
    unsigned char* target = direct ? buffer : scratch.data();
    if (!readFrame(target, long(frameBytes))) {
        VRSStopExposure(sdkCameraId);
        return PluginCode(PluginResult::ReadFailed);
    }
    if (direct) return PluginCode(PluginResult::Ok);

    // After the pipeline, flips included: the host's numbers name sensor pixels.
    vrs::client::ExactRegion::crop(target, read, subframe, int(pixelBytes), flippedHorizontally(),
                                   flippedVertically());

    const int copyRows = std::min(rows, subframe.height);
    const size_t copyBytes = std::min(rowBytes, size_t(pitch));
    for (int r = 0; r < copyRows; ++r)
        std::memcpy(buffer + size_t(r) * size_t(pitch), scratch.data() + size_t(r) * rowBytes, copyBytes);
    return PluginCode(PluginResult::Ok);
}

int CVarenstar::setBinSize(int bin) {
    return PluginCode(applyBin(bin));
}

PluginResult CVarenstar::applyBin(int bin) {
    currentBin = bin;
    const _VRSErrorCode result = VRSSetImageBin(sdkCameraId, bin);
    // The camera carried its region over to the new bin: that is the subframe until
    // the host sets one.
    readRegion(roiX, roiY, roiWidth, roiHeight);
    subframe = {roiX, roiY, roiWidth, roiHeight};
    return commandResult(result);
}

// An index out of range, or a camera that is not connected, gives 1, a factor that is harmless to
// divide by.
int CVarenstar::getBinFromIndex(int index) const {
    if (connected && index >= 0 && index < binCount && index < 8) return bins[index];
    return 1;
}

bool CVarenstar::isBinSupported(int bin) const {
    return std::find(std::begin(bins), std::end(bins), bin) != std::end(bins);
}

PluginResult CVarenstar::programRegion(const vrs::client::Region& wanted) {
    // The camera's bin, not currentBin: a refused factor stays in the latter.
    int bin = 1;
    if (VRSGetImageBin(sdkCameraId, &bin) != VRS_OK || bin < 1) return PluginResult::CommandFailed;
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
        return PluginResult::Ok;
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
    return PluginResult::CommandFailed;
}

int CVarenstar::setROI(int x, int y, int width, int height) {
    return PluginCode(programRegion({x, y, width, height}));
}

int CVarenstar::getROI(int& x, int& y, int& width, int& height) {
    return PluginCode(readRegion(x, y, width, height));
}

PluginResult CVarenstar::readRegion(int& x, int& y, int& width, int& height) {
    if (VRSGetImageSize(sdkCameraId, &width, &height) != VRS_OK) return PluginResult::CommandFailed;
    if (VRSGetImageStartPos(sdkCameraId, &x, &y) != VRS_OK) return PluginResult::CommandFailed;
    return PluginResult::Ok;
}

int CVarenstar::clearROI() {
    return PluginCode(resetRegion());
}

PluginResult CVarenstar::resetRegion() {
    // A refused bin factor stays in currentBin; it must not divide by zero here.
    const int bin = std::max(currentBin, 1);
    if (VRSSetImageSize(sdkCameraId, properties.maxWidth / bin, properties.maxHeight / bin) != VRS_OK)
        return PluginResult::CommandFailed;
    if (VRSSetImageStartPos(sdkCameraId, 0, 0) != VRS_OK) return PluginResult::CommandFailed;
    if (readRegion(roiX, roiY, roiWidth, roiHeight) != PluginResult::Ok) return PluginResult::CommandFailed;
    subframe = subframeBounds = {roiX, roiY, roiWidth, roiHeight};
    return PluginResult::Ok;
}

int CVarenstar::getExposureMinMax(double& min, double& max) {
    _VRSConfigValue value{}, lo{}, hi{};
    _VRSBool isAuto = VRS_FALSE;
    if (getConfigValue(VRS_EXP_SEC, value, lo, hi, isAuto) != VRS_OK)
        return PluginCode(PluginResult::ValueNotAvailable);
    min = lo.floatValue;
    max = hi.floatValue;
    return PluginCode(PluginResult::Ok);
}
