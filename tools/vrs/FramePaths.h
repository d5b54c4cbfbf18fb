// The file names of a series: one frame keeps the given name; frame i of several
// gets "-NNNN" (1-based, four digits or more) before the extension, so
// "m31.fits" becomes "m31-0001.fits", "m31-0002.fits", ... A name that is a device
// or a pipe (/dev/null, a FIFO, or a link to one) takes every frame of the series
// as it is: numbering it would make regular files beside the device.
#pragma once

#include <string>

namespace vrs::cli {

class FramePaths {
  public:
    static std::string numbered(const std::string& path, int index, int count);
    // Whether `path` exists as something other than a regular file or a directory.
    static bool writesThrough(const std::string& path);
};

}  // namespace vrs::cli
