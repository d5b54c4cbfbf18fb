// Geometry, subframe, exposure and readout.
#include <algorithm>
#include <string>

#include "X2Camera.h"
#include "x2/X2MutexLocker.h"

int X2Camera::CCGetChipSize(int /*camera*/, CCD /*ccd*/, int xBin, int yBin, bool /*offChipBinning*/,
                            int& width, int& height, int& readoutCount) {
    X2MutexLocker lock(mutex.get());
    // Selecting the bin re-bins the camera: an unlinked instance must not, as the
    // camera may be another instance's.
    if (!linked) return X2Result::NotLinked;
    // The camera bins both axes alike, by a factor it lists.
    if (xBin < 1 || yBin != xBin || !camera.isBinSupported(xBin)) return X2Result::CommandFailed;
    const int binned = camera.setBinSize(xBin);
    if (binned != PLUGIN_OK) return pluginErrorToTsxError(binned);
    width = camera.getWidth() / xBin;
    height = camera.getHeight() / yBin;
    // Where the camera's sizes come in steps, the last binned columns or rows are out
    // of its reach: the chip is what a subframe may cover.
    if (camera.clearROI() == PLUGIN_OK) {
        width = std::min(width, camera.getSubframeBounds().width);
        height = std::min(height, camera.getSubframeBounds().height);
    }
    readoutCount = 1;
    return X2Result::Ok;
}

int X2Camera::CCGetNumBins(int /*camera*/, CCD /*ccd*/, int& count) {
    X2MutexLocker lock(mutex.get());
    count = linked ? camera.getNumBins() : 1;
    return X2Result::Ok;
}

int X2Camera::CCGetBinSizeFromIndex(int /*camera*/, CCD /*ccd*/, int index, long& xBin, long& yBin) {
    X2MutexLocker lock(mutex.get());
    xBin = yBin = linked ? camera.getBinFromIndex(index) : 1;
    return X2Result::Ok;
}

int X2Camera::CCSetBinnedSubFrame(int camera_, CCD ccd, int left, int top, int right, int bottom) {
    return CCSetBinnedSubFrame3(camera_, ccd, left, top, right - left + 1, bottom - top + 1);
}

int X2Camera::CCSetBinnedSubFrame3(int /*camera*/, CCD /*ccd*/, int x, int y, int width, int height) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    const int result = camera.setROI(x, y, width, height);
    if (result != PLUGIN_OK && logger) {
        // The host has no other way to learn why: it is told what the camera reads.
        const vrs::client::Region bounds = camera.getSubframeBounds();
        const std::string text = "Subframe " + std::to_string(x) + "," + std::to_string(y) + " " +
                                 std::to_string(width) + "x" + std::to_string(height) + " refused: at bin " +
                                 std::to_string(camera.getCurrentBin()) + " the camera reads columns 0 to " +
                                 std::to_string(bounds.width - 1) + " and rows 0 to " +
                                 std::to_string(bounds.height - 1);
        logger->out(text.c_str());
    }
    return result == PLUGIN_OK ? X2Result::Ok : pluginErrorToTsxError(result);
}

bool X2Camera::startAllowed(int pictureType) const {
    return pictureType >= static_cast<int>(PictureType::Light) &&
           pictureType <= static_cast<int>(PictureType::AutoDark);
}

int X2Camera::startExposure(double seconds) {
    const int result = camera.startCapture(seconds);
    if (result != PLUGIN_OK) return pluginErrorToTsxError(result);
    exposureInFlight = true;
    return X2Result::Ok;
}

int X2Camera::CCStartExposure(int /*camera*/, CCD /*ccd*/, double seconds, bool /*antiBlooming*/,
                              int pictureType, bool /*abortWhenGuiding*/) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    if (!startAllowed(pictureType)) return X2Result::CommandFailed;
    return startExposure(seconds);
}

int X2Camera::CCStartExposureAdditionalArgInterface(int /*camera*/, CCD /*ccd*/, double seconds,
                                                    bool /*antiBlooming*/, int pictureType,
                                                    bool /*abortWhenGuiding*/, int extendedIndex) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    // A refused start leaves the gain as it was.
    if (!startAllowed(pictureType)) return X2Result::CommandFailed;
    const int gainSet = camera.setGain(camera.getGainFromListAtIndex(static_cast<unsigned>(extendedIndex)));
    if (gainSet != PLUGIN_OK) return pluginErrorToTsxError(gainSet);
    return startExposure(seconds);
}

int X2Camera::CCIsExposureComplete(int /*camera*/, CCD /*ccd*/, bool& complete, unsigned& /*status*/) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    complete = false;
    if (!exposureInFlight) {
        complete = true;
        return X2Result::Ok;
    }
    // The state is read before the frame is asked for: a capture that had already
    // ended without leaving a frame has failed, while one that ends in between has
    // published its frame first.
    int exposing = 0;
    camera.getCameraState(exposing);
    if (camera.isFrameAvailable()) {
        complete = true;
        exposureInFlight = false;
        return X2Result::Ok;
    }
    if (!exposing) {
        exposureInFlight = false;
        return X2Result::ReadFailed;
    }
    return X2Result::Ok;
}

int X2Camera::CCEndExposure(int /*camera*/, CCD /*ccd*/, bool wasAborted, bool /*antiBlooming*/) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    if (wasAborted) camera.abortCapture();
    exposureInFlight = false;
    return X2Result::Ok;
}

int X2Camera::CCReadoutImage(int /*camera*/, CCD /*ccd*/, int /*width*/, int height, int memWidth,
                             unsigned char* memory) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    const int result = camera.getFrame(height, memWidth, memory);
    return result == PLUGIN_OK ? X2Result::Ok : pluginErrorToTsxError(result);
}

int X2Camera::PixelSize1x1InMicrons(int /*camera*/, int /*ccd*/, double& x, double& y) {
    if (!linked) {
        x = y = 0;
        return X2Result::NotLinkedPixelSize;
    }
    X2MutexLocker lock(mutex.get());
    x = y = camera.getPixelSize();
    return X2Result::Ok;
}

int X2Camera::CCGetFullDynamicRange(int /*camera*/, CCD /*ccd*/, unsigned long& range) {
    X2MutexLocker lock(mutex.get());
    range = 1ul << camera.getBitDepth();
    return X2Result::Ok;
}
