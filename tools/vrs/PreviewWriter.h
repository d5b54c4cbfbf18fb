// Writes a preview picture as an 8-bit PNG; on failure no file is left under the name.
#pragma once

#include <string>

#include "OutputFile.h"
#include "PreviewRenderer.h"

namespace vrs::cli {

class PreviewWriter {
  public:
    static bool write(const std::string& path, const PreviewImage& image, std::string& error,
                      OutputFile::Replace replace = OutputFile::Replace::Allowed);
};

}  // namespace vrs::cli
