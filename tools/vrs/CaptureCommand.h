// `vrs capture`: single exposures written as FITS files, with an optional preview.
#pragma once

#include <string>

#include "CaptureOptions.h"
#include "Status.h"

namespace vrs::cli {

class CaptureCommand {
  public:
    static Status run(const CaptureOptions& options);
    // Said once per run, when an exposure starts later than --interval after the previous one.
    static std::string lateStartWarning(int frame, double spacingSeconds, double intervalSeconds);
};

}  // namespace vrs::cli
