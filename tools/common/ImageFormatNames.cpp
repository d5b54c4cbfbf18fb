/*
 * Maps the SDK's format and Bayer enums to fixed strings and pixel sizes with plain switches that
 * hold no state.
 */
#include "ImageFormatNames.h"

namespace vrs::client {

const char* ImageFormatNames::formatName(_VRSImageFormat format) {
    switch (format) {
        case VRS_RAW8:
            return "RAW8";
        case VRS_RAW16:
            return "RAW16";
        case VRS_RGB24:
            return "RGB24";
        case VRS_MONO8:
            return "MONO8";
        default:
            return "?";
    }
}

int ImageFormatNames::bytesPerPixel(_VRSImageFormat format) {
    // Everything but RAW16 and RGB24 counts as one byte, including values that formatName answers
    // with "?".
    return format == VRS_RAW16 ? 2 : format == VRS_RGB24 ? 3 : 1;
}

const char* ImageFormatNames::bayerName(_VRSBayerPattern pattern) {
    switch (pattern) {
        case VRS_BAYER_RG:
            return "RGGB";
        case VRS_BAYER_BG:
            return "BGGR";
        case VRS_BAYER_GR:
            return "GRBG";
        case VRS_BAYER_GB:
            return "GBRG";
        default:
            // Callers must test for null before using the result as a string.
            return nullptr;
    }
}

}  // namespace vrs::client
