// Geometry, binning and format: validate, stop the capture when the sensor must be
// reprogrammed, reprogram in a fixed order, and resume a video capture.
#include <algorithm>

#include "VRSCamera.h"

// Shared last step of the geometry and format setters. Size goes first, then start, then exposure
// time, and the first failure returns with the capture still stopped. A negative x or y centres
// the window. Only a video capture is resumed, not a triggered or single-frame one.
bool VRSCamera::Reprogram(bool wasCapturing, int x, int y) {
    if (!CamResolutionSet()) return false;
    if (!SetImgStartPixel(x, y)) return false;
    if (!CamExpTimeSet()) return false;
    if (wasCapturing && !triggerModeOn && !isSingleFrame) StartExposure(false);
    return true;
}

// Coordinates count binned pixels. With maxWidth 4000, bin 2 and width 800, a negative x gives
// (2000 - 800) / 2 = 600, and x = 1500 would end past the sensor, so it becomes (4000 - 1600) / 2
// = 1200.
bool VRSCamera::SetImgStartPixel(int x, int y) {
    Reprogramming change(*this);
    const int64_t b = bin, w = imgWidth, h = imgHeight;
    int64_t sx = x, sy = y;
    if (sx < 0) sx = (int64_t(maxWidth) / b - w) / 2;
    if (sy < 0) sy = (int64_t(maxHeight) / b - h) / 2;
    if ((w + sx) * b > int64_t(maxWidth)) sx = std::max<int64_t>(0, int64_t(maxWidth) - w * b) / b;
    if ((h + sy) * b > int64_t(maxHeight)) sy = std::max<int64_t>(0, int64_t(maxHeight) - h * b) / b;
    // Rounding down to an even start can only move the window inwards, so it still fits after the
    // clamping above.
    startX = int32_t(std::max<int64_t>(sx, 0) & ~int64_t(1));
    startY = int32_t(std::max<int64_t>(sy, 0) & ~int64_t(1));
    const bool ok = CamStartPosSet();
    // The dead-pixel region depends on start, size and bin, so it is translated again here; every
    // setter that goes through Reprogram gets this too.
    if (ok) ResetDeadPixPos();
    return ok;
}

bool VRSCamera::SetImgSize(unsigned width, unsigned height) {
    Reprogramming change(*this);
    if (width == imgWidth && height == imgHeight) return true;
    const unsigned b = bin;
    // Zero or an oversized value selects the largest side at the current bin.
    if (uint64_t(width) * b > maxWidth || width == 0) width = maxWidth / b;
    if (uint64_t(height) * b > maxHeight || height == 0) height = maxHeight / b;
    // Read before the stop, because Reprogram decides by it whether to resume.
    const bool wasCapturing = isCapturing;
    StopExposure();
    imgWidth = std::max(4u, width & ~3u);
    imgHeight = std::max(2u, height & ~1u);
    return Reprogram(wasCapturing, -1, -1);
}

bool VRSCamera::SetImgType(OutPutImageFormat format) {
    Reprogramming change(*this);
    if (format == imgFormat) return true;
    // A format the camera does not offer would hand the caller data of another shape.
    const bool offered = (format == FMT_RAW8 && supportsRaw8) || (format == FMT_RAW16 && supportsRaw16) ||
                         (format == FMT_RGB24 && supportsRgb24) || (format == FMT_MONO8 && supportsMono8) ||
                         (format > FMT_MONO8 && format <= FMT_UYVY && isColor);
    if (!offered) return false;
    // Only RAW16 changes the sample width, so a switch among the other formats is just stored and
    // the capture goes on.
    if (imgFormat != FMT_RAW16 && format != FMT_RAW16) {
        imgFormat = format;
        return true;
    }
    const bool wasCapturing = isCapturing;
    StopExposure();
    imgFormat = format;
    is16Bit = format == FMT_RAW16;
    return Reprogram(wasCapturing, startX, startY);
}

bool VRSCamera::SetBin(unsigned char newBin) {
    Reprogramming change(*this);
    const unsigned old = bin;
    if (newBin == old) return true;
    if (newBin == 0 || newBin > maxBin) return false;
    const bool wasCapturing = isCapturing;
    StopExposure();
    // Keeps the same part of the sensor in view: width 960 at bin 2 becomes 960 * 2 / 3 = 640 at
    // bin 3. The start is scaled likewise below.
    const unsigned w = imgWidth * old / newBin, h = imgHeight * old / newBin;
    BinModeProc(newBin, hardBinOn);
    imgWidth = w < 4 ? 4 : (w & ~3u);
    imgHeight = h < 2 ? 2 : (h & ~1u);
    return Reprogram(wasCapturing, int(old * unsigned(startX) / newBin),
                     int(old * unsigned(startY) / newBin));
}

// Splits the bin so that hardBin * softBin equals it. Software does all of it unless hardware
// binning is on and the sensor can do the factor; bin 4 may also be split into 2 and 2. The range
// check protects the index into hwBinCapable.
void VRSCamera::BinModeProc(unsigned char newBin, bool on) {
    bin = newBin;
    hardBinOn = on;
    softBin = newBin;
    hardBin = 1;
    if (!on || newBin < 1 || newBin > 4) return;
    if (hwBinCapable[newBin - 1]) {
        softBin = 1;
        hardBin = newBin;
    } else if (newBin == 4 && hwBinCapable[1]) {
        softBin = 2;
        hardBin = 2;
    }
}

bool VRSCamera::SetHardBin(bool on) {
    Reprogramming change(*this);
    if (on == bool(hardBinOn)) return true;
    if (!hasHardwareBin) return false;
    // At bin 1 there is nothing to split, so the choice is only kept for the next SetBin.
    if (bin == 1) {
        hardBinOn = on;
        return true;
    }
    const bool wasCapturing = isCapturing;
    StopExposure();
    BinModeProc(bin, on);
    return Reprogram(wasCapturing, startX, startY);
}

bool VRSCamera::SetMonoBin(bool on) {
    Reprogramming change(*this);
    // A mono sensor reports success without storing anything.
    if (!isColor) return true;
    if (bin == 1) {
        monoBin = on;
        return true;
    }
    const bool wasCapturing = isCapturing;
    StopExposure();
    monoBin = on;
    return Reprogram(wasCapturing, startX, startY);
}

bool VRSCamera::SetBinOutMode(bool sum) {
    if (!hasBinOutMode) return false;
    // Takes the settings lock instead of a reprogramming, so the capture isn't stopped.
    VRSLock settings(settingsMutex);
    binOutMode = sum;
    return FpgaBinOutModeSet(sum);
}

bool VRSCamera::SetSenModeIndex(int index) {
    Reprogramming change(*this);
    // The index must lie within both the reported mode count and the array of ids.
    if (hasSensorModes != 1 || index < 0 || index >= sensorModeCount ||
        index >= int(std::size(sensorModeIds)))
        return false;
    if (sensorModeIds[index] == sensorModeId) return true;
    const bool wasCapturing = isCapturing;
    StopExposure();
    sensorModeId = sensorModeIds[index];
    return Reprogram(wasCapturing, startX, startY);
}
