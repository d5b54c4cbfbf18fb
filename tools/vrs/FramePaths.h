// The file names of a series: one frame keeps the given name; frame i of several
// gets "-NNNN" (1-based, four digits or more) before the extension, so
// "m31.fits" becomes "m31-0001.fits", "m31-0002.fits", ...
#pragma once

#include <string>

namespace vrs::cli {

class FramePaths {
  public:
    static std::string numbered(const std::string& path, int index, int count);
};

}  // namespace vrs::cli
