/*
 * Reads back a camera's settings as an exposure starts and turns them into FITS header keys when
 * the frame is written. take() refills the optional fields, an empty one standing for a value the
 * camera lacks or failed to give. write() asks the camera nothing: it works from those fields
 * alone, so take() has to run first for the same frame.
 */
#include "FrameRecord.h"

#include <cstring>

#include "ImageFormatNames.h"

namespace vrs::indi {

using client::ImageFormatNames;

void FrameRecord::take(int id, const CameraControls& controls, const Setup& setup) {
    setup_ = setup;
    // Emptied before the read, so that a missing control or a failed call cannot leave the
    // previous frame's gain in this header.
    gain_.reset();
    if (int g = 0; controls.has(VRS_GAIN) && VRSGetEffectiveGain(id, &g) == VRS_OK) gain_ = g;
    electronsPerAdu_ = controls.has(VRS_E_PER_ADU) ? controls.getDouble(VRS_E_PER_ADU) : std::nullopt;
    offset_.reset();
    if (controls.has(VRS_OFFSET))
        if (const auto o = controls.getInt(VRS_OFFSET)) offset_ = long(*o);
    exposureSeconds_ = controls.getDouble(VRS_EXP_SEC);
    temperature_ = controls.has(VRS_TEMPERATURE) ? controls.getDouble(VRS_TEMPERATURE) : std::nullopt;
    setPoint_.reset();
    if (setup.cooler && controls.getBool(VRS_COOLER_ON).value_or(false))
        if (const auto t = controls.getInt(VRS_TARGET_TEMP)) setPoint_ = double(*t);

    bayerPattern_.reset();
    _VRSBayerPattern delivered = VRS_BAYER_MONO;
    if (setup.colour && setup.rawFormat && VRSGetImageBayerPattern(id, &delivered) == VRS_OK) {
        // The cut's first pixel lies that far into the frame the camera delivers.
        int column = 0, row = 0;
        // column and row carry the start of the cut into shifted(): in an RGGB mosaic, a cut that
        // begins one column in starts on green, followed by red, which is GRBG.
        client::ExactRegion::cutOrigin(setup.read, setup.wanted, setup.flipH, setup.flipV, column, row);
        if (const char* name = ImageFormatNames::bayerName(ImageFormatNames::shifted(delivered, column, row)))
            bayerPattern_ = name;
    }
}

namespace {

void keyLong(fitsfile* f, const char* key, long value, const char* comment, int& status) {
    fits_update_key(f, TLONG, key, &value, comment, &status);
}

void keyDouble(fitsfile* f, const char* key, double value, int decimals, const char* comment, int& status) {
    fits_update_key_fixdbl(f, key, value, decimals, comment, &status);
}

// Uses a status of its own because CFITSIO calls do nothing once the status passed in is non-zero:
// an absent key would otherwise stop the writes that follow. After an earlier failure the header
// is left alone.
void removeKey(fitsfile* f, const char* key, int& status) {
    if (status) return;
    int s = 0;
    fits_delete_key(f, key, &s);  // absent is fine
}

}  // namespace

void FrameRecord::write(fitsfile* f, int& status) const {
    if (gain_) keyLong(f, "GAIN", *gain_, "Gain the sensor ran at (0.1 dB)", status);
    if (electronsPerAdu_)
        keyDouble(f, "EGAIN", *electronsPerAdu_, 6, "Electrons per ADU at this gain", status);
    if (offset_) keyLong(f, "OFFSET", *offset_, "Black level offset", status);
    if (exposureSeconds_) keyDouble(f, "EXPTIME", *exposureSeconds_, 6, "Total Exposure Time (s)", status);
    if (temperature_)
        keyDouble(f, "CCD-TEMP", *temperature_, 2, "Sensor temperature at the start (Celsius)", status);
    if (setPoint_)
        keyDouble(f, "SET-TEMP", *setPoint_, 2, "Cooler set point (Celsius)", status);
    else
        removeKey(f, "SET-TEMP", status);
    keyLong(f, "XBINNING", setup_.bin, "Binning factor in width", status);
    keyLong(f, "YBINNING", setup_.bin, "Binning factor in height", status);
    keyLong(f, "XORGSUBF", setup_.wanted.x, "Subframe x origin (binned pixels)", status);
    keyLong(f, "YORGSUBF", setup_.wanted.y, "Subframe y origin (binned pixels)", status);
    if (bayerPattern_) {
        // The pattern is that of the frame's own first pixel.
        char pattern[8] = {};
        // At most seven characters are copied, so the zeroed eighth byte still ends the string.
        std::strncpy(pattern, bayerPattern_->c_str(), sizeof pattern - 1);
        fits_update_key(f, TSTRING, "BAYERPAT", pattern, "Bayer color pattern", &status);
        keyLong(f, "XBAYROFF", 0, "X offset of Bayer array", status);
        keyLong(f, "YBAYROFF", 0, "Y offset of Bayer array", status);
    } else {
        for (const char* key : {"BAYERPAT", "XBAYROFF", "YBAYROFF"}) removeKey(f, key, status);
    }
}

}  // namespace vrs::indi
