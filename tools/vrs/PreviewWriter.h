// Writes a preview picture as an 8-bit PNG, atomically.
#pragma once

#include <string>

#include "PreviewRenderer.h"

namespace vrs::cli {

class PreviewWriter {
  public:
    static bool write(const std::string& path, const PreviewImage& image, std::string& error);
};

}  // namespace vrs::cli
