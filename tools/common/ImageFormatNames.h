// The names our clients give the public image formats and Bayer patterns: in the vrs
// tool's output and FITS keys, and in the INDI driver's properties and frames.
#pragma once

#include "VRSApi.h"

namespace vrs::client {

class ImageFormatNames {
  public:
    // "RAW8", "RAW16", "RGB24", "MONO8"; "?" for a value the public header does not define.
    static const char* formatName(_VRSImageFormat format);
    // Bytes of one pixel as VRSGetImageData writes it.
    static int bytesPerPixel(_VRSImageFormat format);
    // The colour of the top-left pixel and its row, FITS style: "RGGB" for VRS_BAYER_RG
    // and so on; nullptr for a pattern that is none of the four (a mono sensor).
    static const char* bayerName(_VRSBayerPattern pattern);
    // The pattern of a frame whose top-left pixel lies `columns` and `rows` further into
    // a mosaic of `pattern`; a mono pattern stays mono.
    static _VRSBayerPattern shifted(_VRSBayerPattern pattern, int columns, int rows);
};

}  // namespace vrs::client
