// `vrs capture`: single exposures written as FITS files, with an optional preview.
#pragma once

#include "CaptureOptions.h"
#include "Status.h"

namespace vrs::cli {

class CaptureCommand {
  public:
    static Status run(const CaptureOptions& options);
};

}  // namespace vrs::cli
